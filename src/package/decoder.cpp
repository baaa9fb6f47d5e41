#include "package/decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace romlift::package {
namespace {

constexpr std::size_t kDictionarySize = 4'096;
constexpr std::size_t kLongestMatch = 256;
constexpr std::uint16_t kFirstLengthSymbol = 256;
constexpr std::uint16_t kLengthSymbolBias = 253;  // length = symbol - 253
constexpr std::size_t kStorageSize = kDictionarySize + kImageAreaSize + kLongestMatch;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::size_t kNoSpecial = static_cast<std::size_t>(-1);

// A literal/length entry of the fast table: the bits its code takes in the low byte, then a
// literal's byte or a match's length, or a tree node to walk from.
constexpr std::uint32_t kLiteral = 1u << 31;
constexpr std::uint32_t kWalk = 1u << 30;
constexpr std::uint32_t kBitsMask = 0xFF;
constexpr unsigned kByteShift = 8;
constexpr unsigned kMatchLengthShift = 16;
constexpr unsigned kNodeShift = 8;
// A position entry: the bits its code and the extra bits after it take together, then the
// distance less those bits read as one number (the code's own bits lead them), plus kOffsetBias;
// or a tree node to walk from. After a walk: the bits the code takes, the extra bits, then the
// distance those extra bits are added to.
constexpr unsigned kOffsetShift = 8;
constexpr std::uint32_t kOffsetBias = 1u << 21;
constexpr unsigned kExtraShift = 8;
constexpr unsigned kDistanceShift = 16;

std::uint32_t charEntry(std::uint16_t symbol, unsigned bits) {
  if (symbol < kFirstLengthSymbol) return kLiteral | std::uint32_t{symbol} << kByteShift | bits;
  return (std::uint32_t{symbol} - kLengthSymbolBias) << kMatchLengthShift | bits;
}

// An entry that sends the lookup down the tree from `node`.
std::uint32_t walkEntry(std::uint16_t node) {
  return kWalk | std::uint32_t{node} << kNodeShift;
}

// The symbol or node an entry stands for.
std::uint16_t charSymbol(std::uint32_t entry) {
  if ((entry & kLiteral) != 0) return static_cast<std::uint16_t>((entry >> kByteShift) & 0xFF);
  if ((entry & kWalk) != 0) return static_cast<std::uint16_t>(entry >> kNodeShift);
  return static_cast<std::uint16_t>((entry >> kMatchLengthShift) + kLengthSymbolBias);
}

// Position class j stands for distance 1 (j = 0) or 2^(j-1) + 1 and j - 1 extra bits.
std::uint32_t positionBase(std::uint16_t j) {
  return j == 0 ? 1 : (std::uint32_t{1} << (j - 1)) + 1;
}
unsigned positionExtra(std::uint16_t j) {
  return j == 0 ? 0 : j - 1u;
}

// The entry after a walk to position class j.
std::uint32_t walkedPositionEntry(std::uint16_t j, unsigned bits) {
  return positionBase(j) << kDistanceShift | positionExtra(j) << kExtraShift | bits;
}

// The entry at `index` (the next kPtTableBits bits) of class j with a code of `bits`. A code
// longer than the table (met only after a table fault) goes the way of the walk.
std::uint32_t positionEntry(std::uint16_t j, unsigned bits, std::size_t index) {
  if (bits > kPtTableBits) return walkEntry(j);
  const unsigned extra = positionExtra(j);
  const auto code = static_cast<std::uint32_t>(index >> (kPtTableBits - bits));
  return (positionBase(j) - (code << extra) + kOffsetBias) << kOffsetShift | (bits + extra);
}

std::uint32_t charEntryAt(std::uint16_t symbol, unsigned bits, std::size_t) {
  return charEntry(symbol, bits);
}

// A table built without faults holds each short code's symbol in 2^(tableBits - length)
// entries in a row (a symbol of length 0 fills the table), so that its entry is made once, from
// the index of the first.
template <std::size_t N, typename MakeEntry>
void buildFastTable(std::array<std::uint32_t, N>& fast, std::span<const std::uint16_t, N> table,
                    std::span<const std::uint8_t> lengths, std::uint16_t n, bool wholeRuns,
                    MakeEntry makeEntry) {
  for (std::size_t i = 0; i < N;) {
    const std::uint16_t v = table[i];
    if (v >= n) {
      fast[i++] = walkEntry(v);
      continue;
    }
    const std::size_t run = wholeRuns ? std::clamp<std::size_t>(N >> lengths[v], 1, N - i) : 1;
    std::fill_n(fast.begin() + static_cast<std::ptrdiff_t>(i), run, makeEntry(v, lengths[v], i));
    i += run;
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

// The entry of a code longer than the table: its symbol from the tree, taking at least the
// table's bits.
template <typename MakeEntry>
inline std::uint32_t longCodeEntry(std::uint64_t window, std::uint32_t entry, std::uint16_t n,
                                   std::uint16_t nodesEnd, unsigned tableBits,
                                   std::span<const std::uint8_t> lengths, const CodeTables& tables,
                                   MakeEntry makeEntry) {
  const auto node = static_cast<std::uint16_t>((entry & ~kWalk) >> kNodeShift);
  const std::uint16_t j = walkTree(window, node, n, nodesEnd, tableBits, tables);
  return makeEntry(j, std::max<unsigned>(lengths[j], tableBits));
}

// For a match closer than 8 bytes back: the smallest whole number of its repeats that spans at
// least 8 bytes.
constexpr std::array<std::uint8_t, 8> kPatternStep = {0, 8, 8, 9, 8, 10, 12, 14};

// Room a match's copy needs after `out` beyond its length.
constexpr std::size_t kCopySlack = 32;

// Copies a match of `length` bytes from `distance` back with kCopySlack bytes of room after it:
// in steps of 16 or 8 bytes; the bytes a step writes past the match are written again by what
// follows, and each step reads only bytes already written. Most matches are at most 32 bytes
// long, so two steps are taken before any test. A match closer than 8 bytes repeats its
// pattern, so once the first repeats are out, each 8-byte step reads a whole number of patterns
// back.
inline void copyMatchWithRoom(std::uint8_t* out, std::size_t distance, std::size_t length) {
  const std::uint8_t* from = out - distance;
  std::size_t k = 0;
  if (distance >= 16) {
    std::memcpy(out, from, 16);
    std::memcpy(out + 16, from + 16, 16);
    for (k = 32; k < length; k += 16) std::memcpy(out + k, from + k, 16);
    return;
  }
  const std::size_t step = distance >= 8 ? distance : kPatternStep[distance];
  for (; k < step - distance; ++k) out[k] = from[k];
  for (; k < length; k += 8) std::memcpy(out + k, out + k - step, 8);
}

// Copies a match of `length` bytes from `distance` back, with room up to `end`; a match that
// reaches past it goes a byte at a time.
inline void copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length,
                      const std::uint8_t* end) {
  if (length + kCopySlack <= static_cast<std::size_t>(end - out)) {
    copyMatchWithRoom(out, distance, length);
    return;
  }
  const std::uint8_t* from = out - distance;
  for (std::size_t k = 0; k < length; ++k) out[k] = from[k];
}

// The fast loop runs while its worst case stays inside the input and the output: two refills of
// up to 7 bytes each, each loading 8, and a literal followed by a whole match with its copy's
// room.
constexpr std::size_t kFastInputAhead = 15;
constexpr std::size_t kFastOutputRoom = 1 + kLongestMatch + kCopySlack;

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

bool Decoder::readPtLengths(BitInput& in, std::uint16_t nn, unsigned countBits,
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
    return true;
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
  const TableResult built = buildTable(nn, lengths, kPtTableBits, tables_.ptTable,
                                       tables_.leftChild, tables_.rightChild, report_);
  tables_.ptNodesEnd = built.nodesEnd;
  return built.conditions == 0;
}

void Decoder::readCharLengths(BitInput& in) {
  auto& lengths = tables_.charLengths;
  const std::uint32_t k = in.getBits(9);
  if (k == 0) {
    auto s = static_cast<std::uint16_t>(in.getBits(9));
    if (s >= kCharCount) s = 0;
    lengths.fill(0);
    charFast_.fill(charEntry(s, 0));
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
  buildCharTables();
}

void Decoder::buildCharTables() {
  const auto& lengths = tables_.charLengths;
  const auto direct = buildCompleteCode(
      kCharCount, lengths, kCharTableBits, std::span<std::uint32_t>(charFast_), tables_.leftChild,
      tables_.rightChild, charEntry, [](std::uint16_t node) { return walkEntry(node); },
      [](std::uint32_t entry) {
        return (entry & kWalk) != 0 ? charSymbol(entry) : std::uint16_t{0};
      });
  if (direct) {
    tables_.charNodesEnd = *direct;
    return;
  }
  // The walk with its faults starts from the table the last block left, which the fast table
  // holds entry for entry.
  std::ranges::transform(charFast_, tables_.charTable.begin(), charSymbol);
  const TableResult built = buildTable(kCharCount, lengths, kCharTableBits, tables_.charTable,
                                       tables_.leftChild, tables_.rightChild, report_);
  tables_.charNodesEnd = built.nodesEnd;
  buildFastTable(
      charFast_,
      std::span<const std::uint16_t, std::size_t{1} << kCharTableBits>(tables_.charTable),
      tables_.charLengths, kCharCount, built.conditions == 0, charEntryAt);
}

BitInput Decoder::readBlockHeader(BitInput in) {
  blockCodesLeft_ = static_cast<std::uint16_t>(in.getBits(16));
  readPtLengths(in, kLengthCodeCount, 5, 3);
  readCharLengths(in);
  const bool positionRuns = readPtLengths(in, kPositionCount, 4, kNoSpecial);
  buildFastTable(positionFast_,
                 std::span<const std::uint16_t, std::size_t{1} << kPtTableBits>(tables_.ptTable),
                 tables_.ptLengths, kPositionCount, positionRuns, positionEntry);
  return in;
}

inline std::uint32_t Decoder::peekChar(const BitInput& in) const {
  const std::uint32_t entry = charFast_[in.peek(kCharTableBits)];
  // Literals first: that test is the one that the caller makes next.
  if ((entry & kLiteral) == 0 && (entry & kWalk) != 0) [[unlikely]] {
    return longCodeEntry(in.window(), entry, kCharCount, tables_.charNodesEnd, kCharTableBits,
                         tables_.charLengths, tables_, charEntry);
  }
  return entry;
}

inline std::uint32_t Decoder::nextChar(BitInput& in) const {
  const std::uint32_t entry = peekChar(in);
  in.drop(entry & kBitsMask);
  return entry;
}

inline std::size_t Decoder::nextDistance(BitInput& in) const {
  return takeDistance(in, positionFast_[in.peek(kPtTableBits)]);
}

inline std::size_t Decoder::takeDistance(BitInput& in, std::uint32_t entry) const {
  if ((entry & kWalk) != 0) [[unlikely]] {
    entry = longCodeEntry(in.window(), entry, kPositionCount, tables_.ptNodesEnd, kPtTableBits,
                          tables_.ptLengths, tables_, walkedPositionEntry);
    in.drop(entry & kBitsMask);
    const unsigned extra = (entry >> kExtraShift) & kBitsMask;
    const std::size_t distance = (entry >> kDistanceShift) + in.peek(extra);
    in.drop(extra);
    return distance;
  }
  // The code and its extra bits in one drop.
  const unsigned bits = entry & kBitsMask;
  const std::uint32_t distance = in.peek(bits) + (entry >> kOffsetShift) - kOffsetBias;
  in.drop(bits);
  return distance;
}

Decoder::CodeRun Decoder::decodeCodes(BitInput in, std::uint8_t* out, const std::size_t codes,
                                      std::uint8_t* const end) const {
  // `in` and `out` are copies whose address is never taken, so that they stay in registers.
  std::size_t left = codes;

  // Up to two codes per refill: a code's entry is looked up while at least 16 bits are in the
  // buffer, before the refill that precedes its use (a refill only adds bits behind those, so
  // the lookup need not wait for it). The same holds for a position code, and the refill after
  // its lookup leaves at least 29 bits after its extra bits. While the input and output have the
  // room the loop needs, refills and copies skip their bounds checks.
  in.refill();
  std::uint32_t entry = peekChar(in);
  while (left >= 2 && in.bytesAhead() >= kFastInputAhead &&
         static_cast<std::size_t>(end - out) >= kFastOutputRoom) {
    in.refillAhead();
    in.drop(entry & kBitsMask);
    if ((entry & kLiteral) != 0) {
      *out++ = static_cast<std::uint8_t>(entry >> kByteShift);
      entry = nextChar(in);
      if ((entry & kLiteral) != 0) {
        *out++ = static_cast<std::uint8_t>(entry >> kByteShift);
        left -= 2;
        entry = peekChar(in);
        continue;
      }
      left -= 2;
    } else {
      --left;
    }
    const std::size_t length = entry >> kMatchLengthShift;
    const std::uint32_t position = positionFast_[in.peek(kPtTableBits)];
    in.refillAhead();
    copyMatchWithRoom(out, takeDistance(in, position), length);
    out += length;
    entry = peekChar(in);
  }
  // The rest one code at a time, with every bound checked; the last match is copied whole, even
  // past entryOrigSize.
  while (left > 0 && out < end) {
    in.refill();
    entry = nextChar(in);
    --left;
    if ((entry & kLiteral) != 0) {
      *out++ = static_cast<std::uint8_t>(entry >> kByteShift);
    } else {
      const std::size_t length = entry >> kMatchLengthShift;
      in.refill();
      copyMatch(out, nextDistance(in), length, end);
      out += length;
    }
  }
  return {in, out, codes - left};
}

void Decoder::expandPackageEntry(std::span<const std::uint8_t> imageArea, EntryLookup& lookup) {
  lastExpansionWhole_ = false;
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

  std::uint16_t codesLeft = blockCodesLeft_;
  while (out < end) {
    if (codesLeft == 0) {
      in = readBlockHeader(in);
      codesLeft = blockCodesLeft_;
    }
    // A header of 0 counts 65,536 codes.
    const std::size_t blockCodes = codesLeft == 0 ? std::size_t{65'536} : codesLeft;
    const CodeRun run = decodeCodes(in, out, blockCodes, end);
    in = run.in;
    out = run.out;
    codesLeft = static_cast<std::uint16_t>(blockCodes - run.codes);
    while (out >= nextDot) {
      report_.progress();
      nextDot += kDictionarySize;
    }
  }
  blockCodesLeft_ = codesLeft;
  if (out > nextDot - kDictionarySize) report_.progress();
  lastExpansionWhole_ = !in.overran() && out == end && wanted == lookup.entryOrigSize;

  const std::size_t taken = in.bytesTaken();
  lookup.entryInputPos += static_cast<std::uint32_t>(taken);
  lookup.entryCompSize -= static_cast<std::uint32_t>(taken);
}

}  // namespace romlift::package
