// The decoder of compressed package entries: LZ77 over a 4,096-byte dictionary with static
// Huffman codes sent at the start of every block. expandPackageEntry expands the entry that the
// last findPackageEntry selected into decodedImage.
//
// One Decoder belongs to a run. Its code tables and blockCodesLeft persist from one expansion to
// the next, as a well-formed stream expects (it ends with blockCodesLeft at 0). The decoder
// reports its problems and one progress step per 4,096 bytes produced to the report its caller
// gives; a damaged entry is caught by the image check afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "package/bit_input.h"
#include "package/decoder_report.h"
#include "package/entry_lookup.h"
#include "package/huffman_table.h"
#include "package/layout.h"

namespace romlift::package {

class Decoder {
 public:
  // `report` outlives the decoder.
  explicit Decoder(DecoderReport& report);

  // Expands the entry described by lookup.entryInputPos, entryCompSize and entryOrigSize into
  // decodedImage from offset 0 upward, and moves entryInputPos and entryCompSize past the bytes
  // read. Input past entryCompSize bytes, or past the end of `imageArea`, reads as zero bits.
  // The last match is copied whole, so up to 255 bytes beyond entryOrigSize may be written;
  // nothing beyond decodedImage is ever kept, and the expansion ends once decodedImage is full.
  void expandPackageEntry(std::span<const std::uint8_t> imageArea, EntryLookup& lookup);

  // kImageAreaSize bytes; zero until the first expansion, and what an expansion does not reach
  // keeps what the one before left there. Empty when the decoder could not get its memory, in
  // which case every expansion reports "\nOut of memory.\n" and produces nothing.
  std::span<const std::uint8_t> decodedImage() const;

  std::uint16_t blockCodesLeft() const { return blockCodesLeft_; }
  // Whether the last expansion was the whole entry: its stream held every bit it used (a cut
  // stream reads on as zeros), and it produced exactly entryOrigSize bytes, inside the image.
  bool lastExpansionWhole() const { return lastExpansionWhole_; }

 private:
  // Takes the input by value and hands it back, so that the expansion's copy of the bit input
  // never has its address taken and can stay in registers.
  BitInput readBlockHeader(BitInput in);
  // Each reads a code's lengths and builds its table; readPtLengths answers true when the table
  // was built without faults.
  bool readPtLengths(BitInput& in, std::uint16_t nn, unsigned countBits, std::size_t special);
  void readCharLengths(BitInput& in);
  // charFast_ from charLengths: straight from the lengths for a complete code, through charTable
  // otherwise.
  void buildCharTables();
  // Where a run of codes left the expansion: its bit input, where the next byte goes, and how
  // many codes it took.
  struct CodeRun {
    BitInput in;
    std::uint8_t* out;
    std::size_t codes;
  };
  // Decodes up to `codes` codes of the current block into `out` onward, and stops once the
  // output reaches `end` (no more codes are taken than literals would fit before it).
  CodeRun decodeCodes(BitInput in, std::uint8_t* out, std::size_t codes, std::uint8_t* end) const;
  // The fast-table entry of the next literal/length code (at least 16 bits in the buffer).
  std::uint32_t peekChar(const BitInput& in) const;
  // The same, and drops the code's bits.
  std::uint32_t nextChar(BitInput& in) const;
  // The distance of a match from its position code and extra bits.
  std::size_t nextDistance(BitInput& in) const;
  // The same from the position table's entry of the next bits (at least 27 bits in the buffer).
  std::size_t takeDistance(BitInput& in, std::uint32_t entry) const;

  DecoderReport& report_;

  std::uint16_t blockCodesLeft_ = 0;
  bool lastExpansionWhole_ = false;
  CodeTables tables_;
  // The literal/length table and the position table with each symbol's code length beside it,
  // and what the symbol stands for (a literal's byte, a match's length, a distance's base and
  // extra bits), so that most codes take one lookup. A complete literal/length code is built
  // straight into charFast_; tables_.charTable serves only the build of any other set of lengths.
  std::array<std::uint32_t, std::size_t{1} << kCharTableBits> charFast_{};
  std::array<std::uint32_t, std::size_t{1} << kPtTableBits> positionFast_{};

  // The dictionary's 4,096 bytes of blanks, then decodedImage, then room for the part of a last
  // match that runs past decodedImage. Taken zeroed from the system in one piece, so that its
  // pages are only touched as far as expansions reach.
  struct FreeStorage {
    void operator()(std::uint8_t* storage) const;
  };
  std::unique_ptr<std::uint8_t, FreeStorage> storage_;
};

}  // namespace romlift::package
