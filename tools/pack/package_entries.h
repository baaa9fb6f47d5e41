// The entries of a compressed package as the program finds and expands them: located with the
// program's own lookup and expanded by its own decoder, each in a fresh decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pack/file_io.h"
#include "package/entry_lookup.h"

namespace romlift::pack {

inline constexpr int kMaxEntries = 2;

struct LocatedEntry {
  int number = 1;
  std::uint32_t offset = 0;     // image offset of the 48-byte header
  std::uint32_t origSize = 0;   // as stored in the header
  std::uint32_t compSize = 0;   // as stored in the header
  bool dataInArea = false;      // header and data lie wholly inside the image area
  package::EntryLookup lookup;  // what the program's lookup left behind for this entry
};

// Entry 1 or 2, reached the way the program reaches it (entry 2 after a lookup of entry 1).
// Empty when the entry's header does not lie inside the image area.
std::optional<LocatedEntry> locateEntry(std::span<const std::uint8_t> imageArea, int number);

// The entry's name text: the stored bytes from the lookup's name position to the end of the
// header's name field, inverted, up to the first NUL.
std::string entryName(std::span<const std::uint8_t> imageArea, const LocatedEntry& entry);
// The whole 16-byte name field, inverted, up to the first NUL.
std::string entryNameField(std::span<const std::uint8_t> imageArea, const LocatedEntry& entry);

struct Expansion {
  Bytes decodedImage;        // the decoder's whole output buffer after the expansion
  bool checkPasses = false;  // the 16-bit check over decodedImage
  // Empty for a sound stream; for a damaged one, one short line: the decoder's first
  // complaint and how many followed it (a damaged stream can make it complain at every block).
  std::string damage;
  // The stream ended on a block boundary, as a well-formed one does: the next expansion in
  // the same run then starts with a fresh block header.
  bool endsOnBlockBoundary = false;
};

// Expands the entry in a fresh decoder, as a program that has expanded nothing yet would.
Expansion expandEntry(std::span<const std::uint8_t> imageArea, const LocatedEntry& entry);

}  // namespace romlift::pack
