/*
 * Locates and expands the entries of a package's image area through the package library's own
 * lookup and decoder. locateEntry replays the lookup calls up to the wanted entry and reads the
 * sizes from its header. The name functions invert the stored bytes. expandEntry runs a fresh
 * decoder and turns the report's summary, or an incomplete expansion, into one damage line.
 */
#include "pack/package_entries.h"

#include <string_view>

#include "package/big_endian.h"
#include "package/decoder.h"
#include "package/image_check.h"
#include "package/layout.h"

namespace romlift::pack {
namespace {

namespace entry = package::entry;

std::string invertedText(std::span<const std::uint8_t> stored) {
  std::string text;
  for (std::uint8_t b : stored) {
    const auto c = static_cast<std::uint8_t>(~b);
    // A stored FFh inverts to NUL and ends the text.
    if (c == 0) break;
    text += static_cast<char>(c);
  }
  return text;
}

}  // namespace

void DamageReport::problem(std::string_view text) {
  // Every complaint is counted, but only the first is kept, with its leading and trailing newlines
  // removed; one made only of newlines leaves the kept text empty.
  if (count_++ > 0) return;
  const auto begin = text.find_first_not_of('\n');
  const auto end = text.find_last_not_of('\n');
  if (begin != std::string_view::npos) first_ = text.substr(begin, end - begin + 1);
}

std::string DamageReport::summary() const {
  if (count_ <= 1) return first_;
  // For example, three complaints give the first one followed by " and 2 more decoder
  // complaint(s)".
  return first_ + " and " + std::to_string(count_ - 1) + " more decoder complaint(s)";
}

std::optional<LocatedEntry> locateEntry(std::span<const std::uint8_t> imageArea, int number) {
  LocatedEntry located;
  located.number = number;
  package::findPackageEntry(imageArea, located.lookup, 1);
  // Entry 1 takes one lookup call with 1, and entry n takes n-1 further calls with 2, with the
  // same lookup state carried from call to call.
  for (int i = 1; i < number; ++i) package::findPackageEntry(imageArea, located.lookup, 2);

  const std::uint64_t offset = std::uint64_t{located.lookup.entryIdPos} - entry::id;
  if (offset + entry::headerSize > imageArea.size()) return std::nullopt;
  const auto header = imageArea.subspan(static_cast<std::size_t>(offset), entry::headerSize);
  located.offset = static_cast<std::uint32_t>(offset);
  located.origSize = package::readBe32(header.subspan<entry::origSize, 4>());
  located.compSize = package::readBe32(header.subspan<entry::compSize, 4>());
  // A header inside the area is enough for a result; data running past the area only leaves this
  // flag false.
  located.dataInArea = offset + entry::headerSize + located.compSize <= imageArea.size();
  return located;
}

std::string entryName(std::span<const std::uint8_t> imageArea, const LocatedEntry& entry) {
  // The name may begin right after the field when its last byte is the separator.
  const std::size_t fieldEnd = std::size_t{entry.offset} + entry::name + entry::nameSize;
  const std::size_t begin = entry.lookup.entryNamePos;
  if (begin >= fieldEnd) return {};
  return invertedText(imageArea.subspan(begin, fieldEnd - begin));
}

std::string entryNameField(std::span<const std::uint8_t> imageArea, const LocatedEntry& entry) {
  return invertedText(imageArea.subspan(std::size_t{entry.offset} + entry::name, entry::nameSize));
}

Expansion expandEntry(std::span<const std::uint8_t> imageArea, const LocatedEntry& entry) {
  auto decoding = std::make_unique<Decoding>();
  package::Decoder& decoder = decoding->decoder;
  package::EntryLookup lookup = entry.lookup;
  decoder.expandPackageEntry(imageArea, lookup);
  const auto image = decoder.decodedImage();
  const bool endsOnBlockBoundary = decoder.blockCodesLeft() == 0;
  std::string damage = decoding->report.summary();
  // The program refuses such an entry, whatever its 16-bit check says.
  if (damage.empty() && !decoder.lastExpansionWhole()) {
    damage = "the stream ends before the entry's size, or runs past it";
  }
  return Expansion{std::move(decoding), image, package::imageCheckPasses(image), std::move(damage),
                   endsOnBlockBoundary};
}

}  // namespace romlift::pack
