/*
 * Turns a PackageChoice into package bytes, together with the facts a checker compares them
 * against, and converts choices to and from JSON for case files. buildPackage first has
 * test::makePackage lay out the record for the chosen model, giving both family A kinds a fixed
 * upload window. For compressedA only, it then blanks the image area to 0xFF and packs each entry
 * as a header followed by its encoded stream. While packing, it records per identification triple
 * the image an upload must carry and the revision the entry's name gives; the first entry for a
 * triple keeps its place. toJson and packageChoiceFrom share their keys, and reading fills in a
 * default for any absent key.
 */
#include "package_maker.h"

#include <algorithm>

#include "encoder/stream_encoder.h"
#include "package/image_check.h"
#include "package/layout.h"
#include "run_rig.h"
#include "sim/scenario.h"
#include "synth/firmware_image.h"

namespace romlift::safety {

namespace {

namespace entry = package::entry;

// Upload window shared by both family A kinds: 0x10000 bytes sent in blocks of 0x8000, so exactly
// two blocks.
constexpr std::uint32_t kFamilyAUploadLength = 0x10000;
constexpr std::uint16_t kFamilyABlockSize = 0x8000;

// Writes value most significant byte first into bytes[at] to bytes[at + 3]; for example,
// 0x00012345 at 8 puts 00 01 23 45 at 8 to 11. The caller must leave four bytes of room, since
// nothing here checks the size.
void putBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Reads the characters at index 2 and 3 as a two-digit decimal revision; for example, "XY07.BIN"
// gives 7. A name shorter than four characters, or one with a non-digit in either place, gives no
// revision.
std::optional<std::uint16_t> nameRevision(const std::string& name) {
  if (name.size() < 4) return std::nullopt;
  const char tens = name[2];
  const char units = name[3];
  if (tens < '0' || tens > '9' || units < '0' || units > '9') return std::nullopt;
  return static_cast<std::uint16_t>((tens - '0') * 10 + (units - '0'));
}

// The hex form is what toJson stores and tripleFrom reads back.
std::string tripleHex(const package::IdTriple& triple) {
  return sim::toHex(triple.data(), triple.size());
}

package::IdTriple tripleFrom(const std::string& hex) {
  package::IdTriple triple{};
  // Text that is not hex, or not exactly the triple's length, leaves the value-initialised triple
  // rather than failing.
  if (const auto bytes = sim::parseHex(hex); bytes && bytes->size() == triple.size()) {
    std::copy(bytes->begin(), bytes->end(), triple.begin());
  }
  return triple;
}

// These strings must match the ones packageChoiceFrom compares against, or a kind would not
// survive a round trip.
const char* kindName(PackageChoice::Kind kind) {
  switch (kind) {
    case PackageChoice::Kind::rawD:
      return "rawD";
    case PackageChoice::Kind::rawA:
      return "rawA";
    case PackageChoice::Kind::compressedA:
      return "compressedA";
  }
  // Reached only for a value outside the enumerators; it falls back to the default kind's name.
  return "rawD";
}

}  // namespace

// cutTo is written only when set, so its absence reads back as "no cut" rather than as a cut to 0.
nlohmann::json toJson(const PackageChoice& choice) {
  nlohmann::json entries = nlohmann::json::array();
  for (const EntryChoice& e : choice.entries) {
    nlohmann::json item = {
        {"id", tripleHex(e.id)}, {"name", e.name}, {"size", e.size}, {"seed", e.seed}};
    if (e.cutTo) item["cutTo"] = *e.cutTo;
    entries.push_back(std::move(item));
  }
  return {{"kind", kindName(choice.kind)},
          {"model", choice.model},
          {"version", choice.version},
          {"entries", std::move(entries)}};
}

PackageChoice packageChoiceFrom(const nlohmann::json& json) {
  PackageChoice choice;
  // Any kind string other than the two family A names, including a misspelt one, becomes rawD.
  const std::string kind = json.value("kind", "rawD");
  choice.kind = kind == "rawA"          ? PackageChoice::Kind::rawA
                : kind == "compressedA" ? PackageChoice::Kind::compressedA
                                        : PackageChoice::Kind::rawD;
  choice.model = json.value("model", "JJX-573");
  choice.version = json.value("version", "1.02");
  // A missing entries list reads as empty.
  for (const auto& item : json.value("entries", nlohmann::json::array())) {
    EntryChoice e;
    // An absent or malformed id gives the value-initialised triple through tripleFrom.
    e.id = tripleFrom(item.value("id", ""));
    e.name = item.value("name", "");
    e.size = item.value("size", 0u);
    e.seed = item.value("seed", std::uint64_t{1});
    // Read only when present, which keeps "no cut" distinct from a cut to 0.
    if (item.contains("cutTo")) e.cutTo = item.at("cutTo").get<std::uint32_t>();
    choice.entries.push_back(std::move(e));
  }
  return choice;
}

// Copies at most the first four characters; shorter versions leave zero chars behind them. For
// example, "1.2" leaves chars[3] == 0.
std::array<char, 4> BuiltPackage::versionChars() const {
  std::array<char, 4> chars{};
  for (std::size_t i = 0; i < chars.size() && i < choice.version.size(); ++i) {
    chars[i] = choice.version[i];
  }
  return chars;
}

BuiltPackage buildPackage(const PackageChoice& choice) {
  BuiltPackage built;
  built.choice = choice;
  // The rules depend on the model name alone, not on the kind.
  built.rules = package::rulesOf(choice.model);
  test::PackageSpec record;
  record.model = choice.model;
  record.version = choice.version;
  // The record always names the drive's triple, whatever the entries carry.
  record.idBlock = kDriveTriple;
  // rawD keeps whatever upload fields PackageSpec defaults to; both family A kinds override them.
  if (choice.kind != PackageChoice::Kind::rawD) {
    record.uploadStart = 0;
    record.uploadLength = kFamilyAUploadLength;
    record.uploadBlockSize = kFamilyABlockSize;
  }
  // Copied after the kind branch, so BuiltPackage reports exactly what makePackage was given.
  built.uploadStart = record.uploadStart;
  built.uploadLength = record.uploadLength;
  built.uploadBlockSize = record.uploadBlockSize;
  built.idBlockOffset = record.idBlockOffset;
  built.bytes = test::makePackage(record);
  // Raw kinds stop here, so entryImages and entryRevisions stay empty and compressed stays false.
  if (choice.kind != PackageChoice::Kind::compressedA) return built;

  built.compressed = true;
  // Blanks the image area so that space past the last packed entry reads as 0xFF; bytes must hold
  // at least kImageAreaSize.
  std::fill_n(built.bytes.begin(), package::kImageAreaSize, std::uint8_t{0xFF});
  // at is the offset of the next entry's header within the image area.
  std::size_t at = 0;
  for (const EntryChoice& e : choice.entries) {
    const std::vector<std::uint8_t> image =
        test::balancedImage(synth::firmwareImage(e.size, e.seed));
    std::vector<std::uint8_t> stream = encoder::encodeStream(image);
    // The fit check uses the full stream length, even for an entry that will be cut. An entry that
    // does not fit ends packing, so it and every later entry are recorded nowhere.
    if (at + entry::headerSize + stream.size() > package::kImageAreaSize) break;
    // A cutTo at or above the stream length is no cut; for example, a 900-byte stream with cutTo
    // 1000 is stored whole.
    const bool cut = e.cutTo && *e.cutTo < stream.size();
    const auto header = built.bytes.begin() + static_cast<std::ptrdiff_t>(at);
    // Zeroing first means any header field not written below reads as zero.
    std::fill_n(header, entry::headerSize, std::uint8_t{0});
    std::copy(package::kPackageTag.begin(), package::kPackageTag.end(), header + entry::tag);
    std::copy(e.id.begin(), e.id.end(), header + entry::id);
    putBigEndian32(built.bytes, at + entry::origSize, static_cast<std::uint32_t>(image.size()));
    // When cut, the size field claims only the cut length, and this matches how far at advances.
    putBigEndian32(built.bytes, at + entry::compSize,
                   cut ? *e.cutTo : static_cast<std::uint32_t>(stream.size()));
    // The field is filled with 0xFF first, so the bytes after a short name stay 0xFF. Each stored
    // character is bit-inverted; for example, 'F' (0x46) is stored as 0xB9.
    std::fill_n(header + entry::name, entry::nameSize, std::uint8_t{0xFF});
    // The prefix counts toward nameSize, and the prefixed name is truncated to that length.
    const std::string stored = "\\FW\\" + e.name;
    std::transform(
        stored.begin(),
        stored.begin() +
            static_cast<std::ptrdiff_t>(std::min<std::size_t>(stored.size(), entry::nameSize)),
        header + entry::name,
        [](char c) { return static_cast<std::uint8_t>(~static_cast<unsigned char>(c)); });
    // The whole stream is copied even when cut, and the next entry's header then lands at the cut
    // length.
    std::copy(stream.begin(), stream.end(), header + entry::headerSize);
    // The first entry with these values is the one a drive gets.
    built.entryImages.try_emplace(e.id, cut ? std::nullopt : std::optional(image));
    // A name without digits at index 2 and 3 still claims the id, with an empty revision.
    built.entryRevisions.try_emplace(e.id, nameRevision(e.name));
    // Advances by the header plus the length the header claims, so after a cut the next header
    // overwrites the copied tail of this stream.
    at += entry::headerSize + (cut ? *e.cutTo : stream.size());
  }
  return built;
}

}  // namespace romlift::safety
