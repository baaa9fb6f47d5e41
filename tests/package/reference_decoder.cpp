/*
 * Decodes one compressed entry from the image area into decodedImage, a bit at a time. expand
 * resets the bit reader and loops on decodeChar. Literals go into a 4,096-byte ring window, and
 * length symbols copy earlier window bytes at a distance taken from decodePosition. Each full
 * window is copied to the next 4,096 bytes of decodedImage and adds one dot. decodeChar reads a
 * new block header and its three code tables when blockCodesLeft reaches zero, and buildTable
 * turns each set of code lengths into a lookup table plus a child-array tree. Every inconsistency
 * throws Stop, which expand turns into `undefined`.
 */
#include "reference_decoder.h"

#include <algorithm>

namespace romlift::package::testing {

ReferenceDecoder::ReferenceDecoder(std::size_t imageSize) : decodedImage(imageSize, 0) {}

// Shifts n more bits into bitBuffer_, whose top bits are the next unread ones. pendingByte_ keeps
// the unshifted rest of the last byte at its top, and pendingBits_ counts them. Each loop turn
// drains those bits and loads a byte, counting it against entryCompSize. Example: with 3 pending
// and n = 5, the loop shifts in 3 and loads a byte, and the tail shifts in 2 more, leaving 6
// pending.
void ReferenceDecoder::fillBits(unsigned n) {
  while (n > pendingBits_) {
    n -= pendingBits_;
    bitBuffer_ = static_cast<std::uint16_t>((bitBuffer_ << pendingBits_) +
                                            (pendingByte_ >> (8 - pendingBits_)));
    // Bytes past the image area read as zero and are not counted, like those past compSize.
    if (lookup_->entryCompSize > 0 && lookup_->entryInputPos < area_.size()) {
      --lookup_->entryCompSize;
      pendingByte_ = area_[lookup_->entryInputPos++];
    } else {
      pendingByte_ = 0;
    }
    pendingBits_ = 8;
  }
  pendingBits_ -= n;
  bitBuffer_ = static_cast<std::uint16_t>((bitBuffer_ << n) + (pendingByte_ >> (8 - n)));
  // With n = 8 the whole pending byte has moved in, so nothing of it is left.
  pendingByte_ = static_cast<std::uint8_t>(n >= 8 ? 0 : pendingByte_ << n);
}

// n = 0 yields 0 without a shift by 16.
unsigned ReferenceDecoder::getBits(unsigned n) {
  const unsigned bits = n == 0 ? 0u : static_cast<unsigned>(bitBuffer_ >> (16 - n));
  fillBits(n);
  return bits;
}

// Fills a 2^tableBits table in canonical order: by length, then by symbol index within a length. A
// code of length len up to tableBits fills 2^(tableBits - len) entries. Longer codes hang off
// nodes numbered from n upward in leftChild_/rightChild_. The table entry for their first
// tableBits bits holds the node. Example: tableBits 8 and two symbols of length 1 fill entries
// 0-127 with 0 and 128-255 with 1.
void ReferenceDecoder::buildTable(unsigned n, const std::uint8_t* lengths, unsigned tableBits,
                                  std::uint16_t* table, unsigned& nodesEnd) {
  int last = -1;
  unsigned len = 1;
  unsigned depth = 1;
  const unsigned maxDepth = tableBits + 1;
  unsigned span = 1u << (tableBits - 1);
  unsigned next = 0;
  unsigned avail = n;
  const unsigned size = 1u << tableBits;

  // Places one branch at the current depth, left to right. If a symbol of the current length
  // remains, it takes the whole branch; otherwise the length grows and the branch splits into two
  // deeper calls. Returns the symbol or node placed, which becomes a child when called under a
  // tree node.
  auto nodeStep = [&](auto& self) -> unsigned {
    if (len == depth) {
      for (unsigned s = static_cast<unsigned>(last + 1); s < n; ++s) {
        if (lengths[s] != len) continue;
        last = static_cast<int>(s);
        // More codes than the table has room for: the lengths are oversubscribed.
        if (next + span > size) throw Stop{};
        std::fill(table + next, table + next + span, static_cast<std::uint16_t>(s));
        next += span;
        return s;
      }
      last = -1;
      ++len;
      // Past tableBits the span becomes 0, so longer symbols fill no entries and exist only as
      // tree children.
      span >>= 1;
    }
    ++depth;
    unsigned i = 0;
    // Still inside the table's bits, so no node is made.
    if (depth < maxDepth) {
      self(self);
      self(self);
    } else if (depth > 16) {
      throw Stop{};
    } else {
      i = avail++;
      // A full tree has n - 1 inner nodes, so indices stay below 2n - 1, within the 1,019-entry
      // child arrays for n = 510.
      if (i >= 2 * n - 1) throw Stop{};
      leftChild_[i] = static_cast<std::uint16_t>(self(self));
      rightChild_[i] = static_cast<std::uint16_t>(self(self));
      if (next >= size) throw Stop{};
      // Only the node just past the table's depth goes in the table; deeper nodes are reached
      // through it.
      if (depth == maxDepth) table[next++] = static_cast<std::uint16_t>(i);
    }
    --depth;
    return i;
  };
  nodeStep(nodeStep);
  nodeStep(nodeStep);
  // A table left short means the lengths leave codes unused.
  if (next != size) throw Stop{};
  nodesEnd = avail;
}

// Reads the length code (nn 19) or the position code (nn 13). Each length takes 3 bits, and a 7
// grows by one for each following 1 bit up to a 0. So 9 is 111 1 1 0, which is six bits, or v - 3.
// After the length at index `special`, 2 bits give a count of zero lengths.
void ReferenceDecoder::readPtLengths(unsigned nn, unsigned countBits, int special) {
  const unsigned k = getBits(countBits);
  // Count 0 puts one symbol in every entry with length 0, so it takes no bits. A symbol of nn or
  // more then fails in walk, since nodesEnd is nn.
  if (k == 0) {
    const unsigned s = getBits(countBits);
    std::fill(ptLengths_, ptLengths_ + nn, std::uint8_t{0});
    std::fill(ptTable_, ptTable_ + 256, static_cast<std::uint16_t>(s));
    ptNodesEnd_ = nn;
    return;
  }
  unsigned i = 0;
  while (i < k) {
    unsigned v = bitBuffer_ >> 13;
    if (v == 7) {
      for (unsigned mask = 1u << 12; (bitBuffer_ & mask) != 0; mask >>= 1) ++v;
    }
    fillBits(v < 7 ? 3 : v - 3);
    // Lengths past index 18 are read but kept nowhere.
    if (i < 19) ptLengths_[i] = static_cast<std::uint8_t>(v);
    ++i;
    if (static_cast<int>(i) == special) {
      for (unsigned r = getBits(2); r > 0; --r, ++i) {
        if (i < 19) ptLengths_[i] = 0;
      }
    }
  }
  for (; i < nn; ++i) ptLengths_[i] = 0;
  buildTable(nn, ptLengths_, 8, ptTable_, ptNodesEnd_);
}

// Takes the right child for each set bit of `bits` under `mask`, moving down a bit each step,
// until j is a symbol below n.
unsigned ReferenceDecoder::walk(unsigned j, unsigned n, unsigned nodesEnd, unsigned bits,
                                unsigned mask) {
  while (j >= n) {
    if (j >= nodesEnd || mask == 0) throw Stop{};
    j = (bits & mask) != 0 ? rightChild_[j] : leftChild_[j];
    mask >>= 1;
  }
  return j;
}

// Symbol 0 is one zero length, 1 is 3 to 18 zeros (4 bits + 3), 2 is 20 to 531 zeros (9 bits +
// 20), and any other v is length v - 2.
void ReferenceDecoder::readCharLengths() {
  const unsigned k = getBits(9);
  if (k == 0) {
    const unsigned s = getBits(9);
    std::fill(charLengths_, charLengths_ + 510, std::uint8_t{0});
    std::fill(charTable_, charTable_ + 4096, static_cast<std::uint16_t>(s));
    charNodesEnd_ = 510;
    return;
  }
  unsigned i = 0;
  auto zeros = [&](unsigned count) {
    for (; count > 0; --count, ++i) {
      if (i < 510) charLengths_[i] = 0;
    }
  };
  while (i < k) {
    // The table sees the top 8 bits, and a longer code continues with the low 8 bits of the same
    // view. fillBits then consumes the whole code at once.
    const unsigned v = walk(ptTable_[bitBuffer_ >> 8], 19, ptNodesEnd_, bitBuffer_, 1u << 7);
    fillBits(ptLengths_[v]);
    if (v == 0) {
      zeros(1);
    } else if (v == 1) {
      zeros(getBits(4) + 3);
    } else if (v == 2) {
      zeros(getBits(9) + 20);
    } else {
      if (i < 510) charLengths_[i] = static_cast<std::uint8_t>(v - 2);
      ++i;
    }
  }
  for (; i < 510; ++i) charLengths_[i] = 0;
  buildTable(510, charLengths_, 12, charTable_, charNodesEnd_);
}

// A block is a 16-bit code count, then the length code, the literal/length lengths and the
// position code, in that order.
unsigned ReferenceDecoder::decodeChar() {
  if (blockCodesLeft == 0) {
    blockCodesLeft = static_cast<std::uint16_t>(getBits(16));
    readPtLengths(19, 5, 3);
    readCharLengths();
    readPtLengths(13, 4, -1);
  }
  --blockCodesLeft;
  unsigned j = charTable_[bitBuffer_ >> 4];
  if (j < 510) {
    fillBits(charLengths_[j]);
    return j;
  }
  // The 12 table bits are consumed first so the rest of the code sits at the top of the view for
  // walk.
  fillBits(12);
  j = walk(j, 510, charNodesEnd_, bitBuffer_, 1u << 15);
  if (charLengths_[j] < 12) throw Stop{};
  fillBits(charLengths_[j] - 12u);
  return j;
}

// Returns the distance minus one. Symbol 0 is 0, and j > 0 is 2^(j-1) plus j - 1 extra bits, so j
// = 4 gives 8 to 15.
unsigned ReferenceDecoder::decodePosition() {
  unsigned j = ptTable_[bitBuffer_ >> 8];
  if (j < 13) {
    fillBits(ptLengths_[j]);
  } else {
    fillBits(8);
    j = walk(j, 13, ptNodesEnd_, bitBuffer_, 1u << 15);
    if (ptLengths_[j] < 8) throw Stop{};
    fillBits(ptLengths_[j] - 8u);
  }
  if (j > 0) j = (1u << (j - 1)) + getBits(j - 1);
  return j;
}

void ReferenceDecoder::expand(std::span<const std::uint8_t> imageArea, EntryLookup& lookup) {
  area_ = imageArea;
  lookup_ = &lookup;
  out.clear();
  dots.clear();
  undefined = false;
  if (lookup.entryOrigSize > kImageAreaSize) {
    undefined = true;
    return;
  }
  // Starts as spaces, so a match reaching back before the first output copies spaces.
  std::vector<std::uint8_t> window(4096, 0x20);
  auto copyOut = [&](std::size_t chunk, std::size_t count) {
    // Parts past imageSize are dropped, but each flush still adds its dot.
    const std::size_t at = chunk * 4096;
    if (at < decodedImage.size()) {
      std::copy_n(window.begin(), std::min(count, decodedImage.size() - at),
                  decodedImage.begin() + static_cast<std::ptrdiff_t>(at));
    }
    dots += '.';
  };
  try {
    bitBuffer_ = 0;
    pendingByte_ = 0;
    pendingBits_ = 0;
    // Loads the first 16 bits into view before any code is read.
    fillBits(16);
    std::uint32_t count = 0;
    std::size_t loc = 0;
    std::size_t chunk = 0;
    auto put = [&](std::uint8_t byte) {
      window[loc++] = byte;
      if (loc == 4096) {
        copyOut(chunk++, 4096);
        loc = 0;
      }
    };
    while (count < lookup.entryOrigSize) {
      const unsigned sym = decodeChar();
      if (sym <= 255) {
        put(static_cast<std::uint8_t>(sym));
        ++count;
      } else {
        // Symbols 256 to 509 are lengths 3 to 256. The whole match is written even when count then
        // passes entryOrigSize.
        const unsigned length = sym - 253;
        count += length;
        const unsigned p = decodePosition();
        // p + 1 back in the ring: loc 10 with p 0 starts at 9, and loc 0 starts at 4095. Bytes are
        // copied one by one, so a match overlapping its own output repeats it.
        const std::size_t from = (loc + 4096 - p - 1) % 4096;
        for (unsigned k = 0; k < length; ++k) put(window[(from + k) % 4096]);
      }
    }
    if (loc > 0) copyOut(chunk, loc);
  } catch (const Stop&) {
    undefined = true;
  }
}

}  // namespace romlift::package::testing
