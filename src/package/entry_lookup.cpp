/*
 * Reads one entry header of the image area into an EntryLookup and gives bounds-checked reads of
 * the entry's identification and revision. findPackageEntry moves entryCursor from one entry to
 * the next, so the restart-1 call must come first. Every position it stores passes through narrow.
 */
#include "package/entry_lookup.h"

#include <algorithm>

#include "package/big_endian.h"
#include "package/layout.h"

namespace romlift::package {
namespace {

// Positions are image offsets of a 2 MiB area, so 64-bit sums of them never wrap.
std::uint32_t narrow(std::uint64_t position) {
  // Clamps to UINT32_MAX instead of dropping the high bits, so an out-of-range position stays out
  // of range.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, UINT32_MAX));
}

}  // namespace

bool findPackageEntry(std::span<const std::uint8_t> imageArea, EntryLookup& lookup,
                      std::uint8_t restart) {
  // Any restart value other than 1 continues from the cursor the previous call left.
  if (restart == 1) lookup.entryCursor = 0;
  const std::uint64_t e = lookup.entryCursor;
  const std::uint64_t areaSize = imageArea.size();

  lookup.entryIdPos = narrow(e + entry::id);
  lookup.entryInputPos = narrow(e + entry::headerSize);
  // The header does not fit, so there are no sizes to read; the cursor moves to the area's end so
  // that later lookups miss too.
  if (e + entry::headerSize > areaSize) {
    lookup.entryNamePos = narrow(e + entry::name);
    lookup.entryOrigSize = 0;
    lookup.entryCompSize = 0;
    lookup.entryCursor = narrow(areaSize);
    return false;
  }

  const auto header = imageArea.subspan(static_cast<std::size_t>(e), entry::headerSize);
  lookup.entryOrigSize = readBe32(header.subspan<entry::origSize, 4>());
  const std::uint32_t compSize = readBe32(header.subspan<entry::compSize, 4>());

  // The name counts from the byte after the last stored "\" of the field.
  lookup.entryNamePos = narrow(e + entry::name);
  // Scans the name field from its last byte backward; with no stored backslash, the name starts at
  // the field's first byte.
  for (std::size_t i = entry::name + entry::nameSize; i > entry::name; --i) {
    if (header[i - 1] == entry::kStoredBackslash) {
      lookup.entryNamePos = narrow(e + i);
      break;
    }
  }

  const std::uint64_t dataEnd = e + entry::headerSize + compSize;
  if (dataEnd > areaSize) {
    // The data is cut to what the area holds: with an area of 100 bytes and e = 40, that is 100 -
    // 88 = 12 bytes.
    lookup.entryCompSize = narrow(areaSize - (e + entry::headerSize));
    lookup.entryCursor = narrow(areaSize);
    return false;
  }
  lookup.entryCompSize = compSize;
  lookup.entryCursor = narrow(dataEnd);

  return header[entry::id] == lookup.driveId[0] && header[entry::id + 2] == lookup.driveId[1] &&
         header[entry::id + 4] == lookup.driveId[2];
}

std::optional<IdTriple> entryId(std::span<const std::uint8_t> imageArea,
                                const EntryLookup& lookup) {
  return tripleAt(imageArea, lookup.entryIdPos);
}

std::optional<std::uint16_t> entryRevision(std::span<const std::uint8_t> imageArea,
                                           const EntryLookup& lookup) {
  const std::uint64_t tensPos = std::uint64_t{lookup.entryNamePos} + 2;
  if (tensPos + 2 > imageArea.size()) return std::nullopt;
  // The stored bytes are complements, so stored 0xCF and 0xC8 give '0' and '7', which is revision
  // 7.
  const auto tens = static_cast<std::uint8_t>(~imageArea[static_cast<std::size_t>(tensPos)]);
  const auto units = static_cast<std::uint8_t>(~imageArea[static_cast<std::size_t>(tensPos + 1)]);
  const auto isDigit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  if (!isDigit(tens) || !isDigit(units)) return std::nullopt;
  return static_cast<std::uint16_t>((tens - '0') * 10 + (units - '0'));
}

}  // namespace romlift::package
