// The entry lookup of a compressed package: findPackageEntry reads one 48-byte entry header
// and leaves its positions and sizes in an EntryLookup owned by the run. Callers fill driveId,
// call findPackageEntry(1) and, when that misses, findPackageEntry(2).
//
// An entry counts only when it lies wholly inside the image area, header and data: an entry
// that does not is reported as not matching, whatever its entryId says, and the values it
// leaves never let a reader or the decoder reach outside the area (see below).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "package/triple.h"

namespace romlift::package {

// The values findPackageEntry leaves behind; positions are image offsets.
struct EntryLookup {
  DriveId driveId{};  // filled by the caller before every lookup

  std::uint32_t entryIdPos = 0;     // the entry's entryId (entry offset + 14)
  std::uint32_t entryNamePos = 0;   // first byte of the name after its last "\" (stored inverted)
  std::uint32_t entryInputPos = 0;  // first data byte (entry offset + 48); the decoder advances it
  std::uint32_t entryOrigSize = 0;  // bytes the entry expands to
  std::uint32_t entryCompSize = 0;  // compressed bytes; the decoder counts it down
  std::uint32_t entryCursor = 0;    // where the next non-restarting lookup reads a header
};

// Reads the entry at offset 0 when `restart` is 1, otherwise the one at entryCursor, sets every
// value of `lookup` and returns true when the entry's three identification values (bytes 14,
// 16 and 18 of the header; the complements are not looked at) equal lookup.driveId.
//
// entryCursor becomes the offset just after the entry read (entry offset + 48 + compSize), so
// the first entry leads to the second and the second to whatever would follow it.
//
// When the entry does not lie wholly inside `imageArea`, the result is false and:
//  - header past the end: entryOrigSize and entryCompSize are 0, the positions are those the
//    layout gives (they may lie outside; read them only through the helpers below);
//  - data past the end: entryCompSize is cut to the bytes inside the area;
//  - entryCursor is the size of the area, so a further non-restarting lookup misses too.
bool findPackageEntry(std::span<const std::uint8_t> imageArea, EntryLookup& lookup,
                      std::uint8_t restart);

// The entry's six entryId bytes at entryIdPos; empty when they are not inside the area.
std::optional<IdTriple> entryId(std::span<const std::uint8_t> imageArea, const EntryLookup& lookup);

// The revision of the entry: the third and fourth name characters (stored inverted) as tens
// and units digits. Empty when those two bytes are not inside the area or are not digits (a
// blank name is no revision 240).
std::optional<std::uint16_t> entryRevision(std::span<const std::uint8_t> imageArea,
                                           const EntryLookup& lookup);

}  // namespace romlift::package
