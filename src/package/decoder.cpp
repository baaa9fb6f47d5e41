#include "package/decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace romlift::package {
namespace {

constexpr std::size_t kDictionarySize = 4'096;
constexpr std::size_t kLongestMatch = 256;
constexpr std::uint16_t kFirstLengthSymbol = 256;
constexpr std::uint16_t kLengthSymbolBias = 253;  // length = symbol - 253
// Matches are copied eight bytes at a time while that stays inside the expansion.
constexpr std::size_t kCopyStep = 8;
constexpr std::size_t kStorageSize = kDictionarySize + kImageAreaSize + kLongestMatch;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::size_t kNoSpecial = static_cast<std::size_t>(-1);

// A fast-table entry: the symbol and its code length, or a tree node to walk.
constexpr std::uint32_t kWalk = 0x8000'0000;
constexpr unsigned kLengthShift = 16;

template <std::size_t N>
void buildFastTable(std::array<std::uint32_t, N>& fast, std::span<const std::uint16_t, N> table,
                    std::span<const std::uint8_t> lengths, std::uint16_t n) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint16_t v = table[i];
    fast[i] = v < n ? v | (std::uint32_t{lengths[v]} << kLengthShift) : kWalk | v;
  }
}

// Follows the tree from node j with the bits of `window` after the first tableBits. A value
// that is neither a symbol nor a node built for this table (only after a table fault) ends the
// walk at symbol 0.
std::uint16_t walkTree(std::uint64_t window, std::uint16_t j, std::uint16_t n,
                       std::uint16_t nodesEnd, unsigned tableBits, const CodeTables& tables) {
  std::uint64_t mask = std::uint64_t{1} << (63 - tableBits);
  while (j >= n) {
    if (j >= nodesEnd) return 0;
    j = (window & mask) != 0 ? tables.rightChild[j] : tables.leftChild[j];
    mask >>= 1;
  }
  return j;
}

// A symbol of the literal/length or the position code from its fast-table entry: most take one
// lookup; the longer codes walk the tree and then take at least tableBits bits.
inline std::uint16_t decodeSymbol(BitInput& in, std::uint32_t entry, std::uint16_t n,
                                  std::uint16_t nodesEnd, unsigned tableBits,
                                  std::span<const std::uint8_t> lengths, const CodeTables& tables) {
  if ((entry & kWalk) == 0) {
    in.drop(entry >> kLengthShift);
    return static_cast<std::uint16_t>(entry);
  }
  const std::uint16_t j =
      walkTree(in.window(), static_cast<std::uint16_t>(entry), n, nodesEnd, tableBits, tables);
  in.drop(std::max<unsigned>(lengths[j], tableBits));
  return j;
}

}  // namespace

Decoder::Decoder(DecoderReport& report)
    : report_(report), storage_(static_cast<std::uint8_t*>(std::calloc(kStorageSize, 1))) {}

void Decoder::FreeStorage::operator()(std::uint8_t* storage) const {
  std::free(storage);
}

std::span<const std::uint8_t> Decoder::decodedImage() const {
  if (!storage_) return {};
  return {storage_.get() + kDictionarySize, kImageAreaSize};
}

void Decoder::readPtLengths(BitInput& in, std::uint16_t nn, unsigned countBits,
                            std::size_t special) {
  auto& lengths = tables_.ptLengths;
  const std::uint32_t k = in.getBits(countBits);
  if (k == 0) {
    // One symbol for the whole alphabet, costing no bits; one outside the alphabet is taken as
    // symbol 0.
    auto s = static_cast<std::uint16_t>(in.getBits(countBits));
    if (s >= nn) s = 0;
    std::fill_n(lengths.begin(), nn, std::uint8_t{0});
    tables_.ptTable.fill(s);
    tables_.ptNodesEnd = nn;
    return;
  }
  // Lengths past the alphabet are read and kept out of the code; none is stored past the array.
  std::size_t i = 0;
  while (i < k) {
    in.refill();
    const std::uint32_t view = in.peek(16);
    unsigned v = view >> 13;
    if (v == 7) {
      for (std::uint32_t mask = 1u << 12; (view & mask) != 0; mask >>= 1) ++v;
    }
    in.drop(v < 7 ? 3 : v - 3);
    if (i < lengths.size()) lengths[i] = static_cast<std::uint8_t>(v);
    ++i;
    if (i == special) {
      const std::uint32_t r = in.getBits(2);
      for (std::uint32_t z = 0; z < r; ++z, ++i) {
        if (i < lengths.size()) lengths[i] = 0;
      }
    }
  }
  for (; i < nn; ++i) lengths[i] = 0;
  tables_.ptNodesEnd = buildTable(nn, lengths, kPtTableBits, tables_.ptTable, tables_.leftChild,
                                  tables_.rightChild, report_)
                           .nodesEnd;
}

void Decoder::readCharLengths(BitInput& in) {
  auto& lengths = tables_.charLengths;
  const std::uint32_t k = in.getBits(9);
  if (k == 0) {
    auto s = static_cast<std::uint16_t>(in.getBits(9));
    if (s >= kCharCount) s = 0;
    lengths.fill(0);
    tables_.charTable.fill(s);
    tables_.charNodesEnd = kCharCount;
    return;
  }
  std::size_t i = 0;
  auto zeroRun = [&](std::uint32_t count) {
    for (std::uint32_t z = 0; z < count; ++z, ++i) {
      if (i < lengths.size()) lengths[i] = 0;
    }
  };
  while (i < k) {
    in.refill();
    // A length code: its tree walk looks past the first 8 bits, but the code itself is dropped
    // by its length alone.
    std::uint16_t v = tables_.ptTable[in.peek(kPtTableBits)];
    v = walkTree(in.window(), v, kLengthCodeCount, tables_.ptNodesEnd, kPtTableBits, tables_);
    in.drop(tables_.ptLengths[v]);
    if (v == 0) {
      zeroRun(1);
    } else if (v == 1) {
      zeroRun(in.getBits(4) + 3);
    } else if (v == 2) {
      zeroRun(in.getBits(9) + 20);
    } else {
      if (i < lengths.size()) lengths[i] = static_cast<std::uint8_t>(v - 2);
      ++i;
    }
  }
  for (; i < lengths.size(); ++i) lengths[i] = 0;
  tables_.charNodesEnd = buildTable(kCharCount, lengths, kCharTableBits, tables_.charTable,
                                    tables_.leftChild, tables_.rightChild, report_)
                             .nodesEnd;
}

BitInput Decoder::readBlockHeader(BitInput in) {
  blockCodesLeft_ = static_cast<std::uint16_t>(in.getBits(16));
  readPtLengths(in, kLengthCodeCount, 5, 3);
  readCharLengths(in);
  readPtLengths(in, kPositionCount, 4, kNoSpecial);
  buildFastTable(charFast_, std::span<const std::uint16_t, 4096>(tables_.charTable),
                 tables_.charLengths, kCharCount);
  buildFastTable(positionFast_, std::span<const std::uint16_t, 256>(tables_.ptTable),
                 tables_.ptLengths, kPositionCount);
  return in;
}

inline std::uint16_t Decoder::decodeChar(BitInput& in) {
  return decodeSymbol(in, charFast_[in.peek(kCharTableBits)], kCharCount, tables_.charNodesEnd,
                      kCharTableBits, tables_.charLengths, tables_);
}

inline std::uint16_t Decoder::decodePosition(BitInput& in) {
  const std::uint16_t j =
      decodeSymbol(in, positionFast_[in.peek(kPtTableBits)], kPositionCount, tables_.ptNodesEnd,
                   kPtTableBits, tables_.ptLengths, tables_);
  if (j == 0) return 0;
  return static_cast<std::uint16_t>((1u << (j - 1)) + in.getBits(j - 1u));
}

void Decoder::expandPackageEntry(std::span<const std::uint8_t> imageArea, EntryLookup& lookup) {
  if (!storage_) {
    report_.problem("\nOut of memory.\n");
    return;
  }
  // The input ends at entryCompSize bytes or at the end of the image area, whichever is first.
  std::span<const std::uint8_t> input;
  if (lookup.entryInputPos < imageArea.size()) {
    input = imageArea.subspan(lookup.entryInputPos);
    input = input.first(std::min<std::size_t>(input.size(), lookup.entryCompSize));
  }
  BitInput in(input);

  // Matches may reach up to 4,096 bytes before the first byte produced; there the dictionary
  // holds blanks, as the format's dictionary starts out.
  std::uint8_t* const image = storage_.get() + kDictionarySize;
  std::fill(storage_.get(), image, kBlank);

  // Nothing past decodedImage is kept, so the expansion ends once it is full.
  const std::size_t wanted = std::min<std::size_t>(lookup.entryOrigSize, kImageAreaSize);
  std::uint8_t* const end = image + wanted;
  std::uint8_t* out = image;
  std::uint8_t* nextDot = image + kDictionarySize;

  // Kept in a local for the loop; a header of 0 counts 65,536 codes.
  std::uint16_t codesLeft = blockCodesLeft_;
  while (out < end) {
    in.refill();
    if (codesLeft == 0) {
      in = readBlockHeader(in);
      codesLeft = blockCodesLeft_;
      in.refill();
    }
    // After a refill, three codes of at most 16 bits each need no further bits; no more codes
    // are taken than the block has left or than literals would fit before the end.
    std::size_t budget = (codesLeft == 0 || codesLeft >= 3) ? 3u : codesLeft;
    budget = std::min(budget, static_cast<std::size_t>(end - out));
    unsigned used = 0;
    while (used < budget) {
      ++used;
      const std::uint16_t sym = decodeChar(in);
      if (sym < kFirstLengthSymbol) {
        *out++ = static_cast<std::uint8_t>(sym);
        continue;
      }
      // The last match is copied whole, even past entryOrigSize.
      const std::size_t length = sym - kLengthSymbolBias;
      in.refill();
      const std::size_t distance = std::size_t{decodePosition(in)} + 1;
      const std::uint8_t* from = out - distance;
      if (distance >= kCopyStep && length + kCopyStep <= static_cast<std::size_t>(end - out)) {
        // Each step reads only bytes already written, so overlapping matches repeat correctly.
        for (std::size_t k = 0; k < length; k += kCopyStep) {
          std::memcpy(out + k, from + k, kCopyStep);
        }
      } else if (distance == 1) {
        std::memset(out, out[-1], length);
      } else {
        for (std::size_t k = 0; k < length; ++k) out[k] = from[k];
      }
      out += length;
      break;
    }
    codesLeft = static_cast<std::uint16_t>(codesLeft - used);
    while (out >= nextDot) {
      report_.progress();
      nextDot += kDictionarySize;
    }
  }
  blockCodesLeft_ = codesLeft;
  if (out > nextDot - kDictionarySize) report_.progress();

  const std::size_t taken = in.bytesTaken();
  lookup.entryInputPos += static_cast<std::uint32_t>(taken);
  lookup.entryCompSize -= static_cast<std::uint32_t>(taken);
}

}  // namespace romlift::package
