// compress: a compressed package of one or two entries. Every entry is expanded again by the
// program's own decoder before anything is written, and must give back its image exactly.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "encoder/stream_encoder.h"
#include "pack/commands.h"
#include "pack/entry_argument.h"
#include "pack/file_io.h"
#include "pack/package_entries.h"
#include "pack/record_options.h"
#include "pack/text_values.h"
#include "package/image_check.h"
#include "package/layout.h"
#include "package/model_table.h"

namespace romlift::pack {
namespace {

namespace layout = package;
namespace entry = package::entry;

// Each text in entries is one "FILE:VVVVVV:NAME" argument. How many there are is checked in
// runCompress, not by CLI11.
struct CompressOptions {
  std::vector<std::string> entries;
  RecordOptions record;
  bool fixChecksum = false;
  std::string output;
};

// Carries one entry from parsing to verification. image holds the source bytes after any
// balancing, and stream holds their encoding; image is kept so that verifyEntries can compare the
// expansion against it.
struct PreparedEntry {
  EntryArgument argument;
  StoredName name{};
  Bytes image;
  Bytes stream;
};

constexpr std::size_t kMaxImageRead = std::size_t{64} << 20;

// Writes the value most significant byte first: i = 0 shifts by 24. For example, 0x12345678
// becomes 12 34 56 78. The caller must keep offset + 4 inside bytes.
void putBe32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
}

// Sets the word at 19FFFAh so that the image passes the 16-bit check.
void balanceChecksum(Bytes& image) {
  // The word is zeroed first so that its old value does not count in the sum. The balance is
  // 0x10000 minus the sum, cut to 16 bits: a sum of 0x1234 gives 0xEDCC, and a sum of 0 gives
  // 0x10000, which the cast turns into 0.
  image[layout::kChecksumWordOffset] = 0;
  image[layout::kChecksumWordOffset + 1] = 0;
  const auto balance = static_cast<std::uint16_t>(0x10000 - package::imageCheckSum(image));
  image[layout::kChecksumWordOffset] = static_cast<std::uint8_t>(balance >> 8);
  image[layout::kChecksumWordOffset + 1] = static_cast<std::uint8_t>(balance);
}

// Makes the same checks as build, but for one entry, and returns an Error instead of exiting.
// Balancing happens before encoding, so the stream carries the balanced word.
Result<PreparedEntry> prepareEntry(const std::string& text, const RecordNumbers& numbers,
                                   bool fixChecksum) {
  auto argument = parseEntryArgument(text);
  if (!argument.ok()) return Error{argument.error()};
  const auto name = storedName(argument->name);
  if (!name.ok()) return Error{name.error()};
  auto image = readFile(argument->file, kMaxImageRead);
  if (!image.ok()) return Error{image.error()};
  if (image->size() > layout::kImageAreaSize) {
    return Error{argument->file + ": " + std::to_string(image->size()) +
                 " bytes, more than the decoded image holds (" +
                 std::to_string(layout::kImageAreaSize) + ")"};
  }
  if (package::imageIsBlank(*image)) {
    return Error{argument->file + ": " + blankImageText(*image)};
  }
  // The entry expands to an image with the raw image's offsets, and the upload reads it the same.
  if (auto problem = uploadPastImage(numbers, argument->file, image->size())) {
    return Error{std::move(*problem)};
  }
  if (fixChecksum) {
    // Both bytes of the check word must lie inside the image. A shorter image is refused, not
    // grown.
    if (image->size() < layout::kChecksumWordOffset + 2) {
      return Error{argument->file + ": " + std::to_string(image->size()) +
                   " bytes; the check word at 19FFFAh lies past its end"};
    }
    balanceChecksum(*image);
  }
  auto stream = encoder::encodeStream(*image);
  return PreparedEntry{std::move(*argument), *name, std::move(*image), std::move(stream)};
}

// offset is where the entry starts in the package. The header is zeroed, then the tag, id,
// big-endian sizes and name are written, and the stream follows directly after the header.
// runCompress's total-size check keeps every write inside the image area.
void putEntry(Bytes& package, std::size_t offset, const PreparedEntry& prepared) {
  const auto at = [&](std::size_t field) {
    return package.begin() + static_cast<std::ptrdiff_t>(offset + field);
  };
  // The reserved words of the header stay zero.
  std::fill(at(0), at(entry::headerSize), std::uint8_t{0});
  std::copy(layout::kPackageTag.begin(), layout::kPackageTag.end(), at(entry::tag));
  std::copy(prepared.argument.entryId.begin(), prepared.argument.entryId.end(), at(entry::id));
  // The narrowing to 32 bits holds because the image is bounded by the image area and the stream
  // by the used-bytes check.
  putBe32(package, offset + entry::origSize, static_cast<std::uint32_t>(prepared.image.size()));
  putBe32(package, offset + entry::compSize, static_cast<std::uint32_t>(prepared.stream.size()));
  std::copy(prepared.name.begin(), prepared.name.end(), at(entry::name));
  std::copy(prepared.stream.begin(), prepared.stream.end(), at(entry::headerSize));
}

// Expands every entry as the program would and compares it with the image it came from.
Status verifyEntries(std::span<const std::uint8_t> imageArea,
                     const std::vector<PreparedEntry>& prepared) {
  // locateEntry counts entries from 1, so prepared[i] must be found as entry i + 1. This holds
  // because runCompress laid the entries out in the same order.
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string which = "entry " + std::to_string(number);
    const auto located = locateEntry(imageArea, number);
    if (!located || !located->dataInArea) {
      return Error{which + " is not found where the program looks for it; nothing written"};
    }
    const auto expansion = expandEntry(imageArea, *located);
    const auto& image = prepared[i].image;
    // Only the first image.size() bytes of the decoded image are compared. Decoded bytes past the
    // original length are not examined here.
    if (!expansion.damage.empty() ||
        !std::equal(image.begin(), image.end(), expansion.decodedImage.begin())) {
      return Error{which + " does not expand to its image; nothing written"};
    }
    if (!expansion.endsOnBlockBoundary) {
      return Error{which +
                   " ends inside a block, which would spoil the next expansion of a "
                   "run; nothing written"};
    }
  }
  // An empty Status means every entry was found, expanded exactly and ended on a block boundary.
  return std::nullopt;
}

// Order of work: entry count, family, record, each entry prepared, duplicate identification
// values, total size, assembly, verification, write, report, then checksum warnings. The warnings
// come after the file is written and do not change the exit status.
int runCompress(const CompressOptions& options) {
  if (options.entries.empty() || options.entries.size() > kMaxEntries) {
    return fail("--entry: a compressed package holds one or two entries");
  }
  // Families whose image area is sent unchanged would receive the compressed bytes as they are, so
  // compress refuses them.
  if (package::sendsImageAreaAsItStands(package::familyOf(options.record.model))) {
    return fail("--model " + options.record.model +
                ": the program sends this model's image area as it stands and would flash the "
                "compressed package itself; build a raw package instead");
  }
  const auto record = makeRecord(options.record);
  if (!record.ok()) return fail(record.error());

  std::vector<PreparedEntry> prepared;
  for (const auto& text : options.entries) {
    auto entryResult = prepareEntry(text, record->numbers, options.fixChecksum);
    if (!entryResult.ok()) return fail(entryResult.error());
    prepared.push_back(std::move(*entryResult));
  }
  if (prepared.size() == 2) {
    const auto& first = prepared[0].argument.entryId;
    const auto& second = prepared[1].argument.entryId;
    // Indices 0, 2 and 4 hold the values and the odd indices their complements, as tripleText
    // reads them, so only the values are compared.
    if (first[0] == second[0] && first[2] == second[2] && first[4] == second[4]) {
      return fail(
          "--entry: both entries carry the same identification values; the program "
          "would never choose entry 2");
    }
  }

  std::size_t used = 0;
  // Each entry takes one header plus its stream. For example, streams of 500,000 and 600,000 bytes
  // need 1,100,000 plus two headers, and that total must stay within the image area.
  for (const auto& entryData : prepared) used += entry::headerSize + entryData.stream.size();
  if (used > layout::kImageAreaSize) {
    return fail("the entries take " + std::to_string(used) +
                " bytes compressed; the image area holds " +
                std::to_string(layout::kImageAreaSize));
  }

  // Bytes after the last entry stay 0xFF. As in build, the record is placed right behind the image
  // area.
  Bytes package(layout::kPackageFileSize, 0xFF);
  std::size_t offset = 0;
  for (const auto& entryData : prepared) {
    putEntry(package, offset, entryData);
    // Entries are packed back to back with no padding between them, which is where verifyEntries
    // then expects to find them.
    offset += entry::headerSize + entryData.stream.size();
  }
  std::copy(record->bytes.begin(), record->bytes.end(),
            package.begin() + static_cast<std::ptrdiff_t>(layout::kImageAreaSize));

  // Verification reads only the image area of the assembled package, the same bytes that
  // locateEntry and expandEntry work on.
  const auto imageArea = std::span<const std::uint8_t>{package}.first(layout::kImageAreaSize);
  if (const auto error = verifyEntries(imageArea, prepared)) return fail(error->message);

  std::vector<std::filesystem::path> inputs;
  for (const auto& entryData : prepared) inputs.emplace_back(entryData.argument.file);
  if (const auto error = writeFileAtomically(options.output, package, inputs)) {
    return fail(error->message);
  }
  std::cout << "wrote compressed package " << options.output;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    std::cout << (i == 0 ? ": " : ", ") << "entry " << i + 1 << " " << prepared[i].image.size()
              << " -> " << prepared[i].stream.size() << " bytes";
  }
  std::cout << '\n';
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    // The check runs on a buffer the size of the image area, with zeros past the end of the
    // entry's image.
    Bytes decoded(layout::kImageAreaSize, 0);
    std::copy(prepared[i].image.begin(), prepared[i].image.end(), decoded.begin());
    // Only a warning: the package has already been written and the exit status stays kExitOk.
    if (!package::imageCheckPasses(decoded)) {
      std::cerr << "romlift-pack: warning: entry " << i + 1
                << " does not pass the 16-bit check; the program will refuse it "
                   "(--fix-checksum balances it)\n";
    }
  }
  return kExitOk;
}

}  // namespace

void addCompressCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<CompressOptions>();
  auto* command = app.add_subcommand("compress", "make a compressed package of one or two entries");
  command
      ->add_option("--entry", options->entries,
                   "image file, identification values in hex (the complements are added), entry "
                   "name; once or twice")
      ->type_name("FILE:VVVVVV:NAME")
      ->required()
      ->allow_extra_args(false);
  addRecordOptions(*command, options->record);
  command->add_flag("--fix-checksum", options->fixChecksum,
                    "set the balancing word at 19FFFAh of each image before compressing");
  command->add_option("-o,--output", options->output, "package file to write")
      ->type_name("PKG")
      ->required();
  command->callback([options, &status] { status = runCompress(*options); });
}

}  // namespace romlift::pack
