// A plain, slow reading of the stream format, for checking the decoder against: the input is
// taken one byte at a time with 16 bits in view, codes are looked up exactly as the tables are
// described, and output goes through a 4,096-byte window that starts out blank and is flushed
// in whole pieces.
//
// Where the format leaves the result open (a table fault, a single symbol outside its alphabet,
// a tree walk off the tree, a size past the image), it stops and sets `undefined`; what it
// produced is then not comparable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package/entry_lookup.h"
#include "package/layout.h"

namespace romlift::package::testing {

class ReferenceDecoder {
 public:
  // decodedImage holds `imageSize` bytes; output past them is dropped.
  explicit ReferenceDecoder(std::size_t imageSize = kImageAreaSize);

  // Like Decoder::expandPackageEntry; the texts go to `out` and `dots`.
  void expand(std::span<const std::uint8_t> imageArea, EntryLookup& lookup);

  std::vector<std::uint8_t> decodedImage;
  std::string out;
  std::string dots;
  std::uint16_t blockCodesLeft = 0;
  bool undefined = false;

 private:
  struct Stop {};

  void fillBits(unsigned n);
  unsigned getBits(unsigned n);
  void buildTable(unsigned n, const std::uint8_t* lengths, unsigned tableBits, std::uint16_t* table,
                  unsigned& nodesEnd);
  void readPtLengths(unsigned nn, unsigned countBits, int special);
  void readCharLengths();
  unsigned walk(unsigned j, unsigned n, unsigned nodesEnd, unsigned bits, unsigned mask);
  unsigned decodeChar();
  unsigned decodePosition();

  std::span<const std::uint8_t> area_;
  EntryLookup* lookup_ = nullptr;
  std::uint16_t bitBuffer_ = 0;
  std::uint8_t pendingByte_ = 0;
  unsigned pendingBits_ = 0;

  std::uint8_t charLengths_[510] = {};
  std::uint8_t ptLengths_[19] = {};
  std::uint16_t charTable_[4096] = {};
  std::uint16_t ptTable_[256] = {};
  std::uint16_t leftChild_[1019] = {};
  std::uint16_t rightChild_[1019] = {};
  unsigned charNodesEnd_ = 510;
  unsigned ptNodesEnd_ = 19;
};

}  // namespace romlift::package::testing
