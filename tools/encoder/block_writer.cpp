#include "encoder/block_writer.h"

#include <array>
#include <cstdint>
#include <vector>

#include "encoder/huffman_code.h"
#include "encoder/prices.h"

namespace romlift::encoder {
namespace {

// The codes of one alphabet: lengths, canonical codes, or the single symbol that an alphabet
// with fewer than two symbols present is sent as (its codes then take no bits).
struct Code {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint16_t> codes;
  unsigned singleSymbol = 0;

  explicit Code(std::span<const std::uint32_t> counts)
      : lengths(codeLengths(counts, kMaxCodeLength)), codes(canonicalCodes(lengths)) {
    for (std::size_t s = 0; s < counts.size(); ++s) {
      if (counts[s] != 0) singleSymbol = static_cast<unsigned>(s);
    }
  }

  bool single() const {
    for (std::uint8_t length : lengths) {
      if (length != 0) return false;
    }
    return true;
  }
  void put(std::size_t symbol, BitWriter& out) const { out.put(codes[symbol], lengths[symbol]); }
};

// Number of entries up to and including the last nonzero length.
std::size_t usedLength(std::span<const std::uint8_t> lengths) {
  std::size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// A length from 0 to 6 goes as 3 bits; 7 or more as three 1 bits, (length - 7) more 1 bits
// and a closing 0 bit.
void putSmallLength(unsigned length, BitWriter& out) {
  if (length <= 6) {
    out.put(length, 3);
  } else {
    out.put(((1u << (length - 4)) - 1u) << 1, length - 3);
  }
}

// Marks a small alphabet without the pause for zero lengths.
constexpr std::size_t kNoSpecialIndex = 0;

// The small-alphabet section: count, lengths, and after `special` entries (unless
// kNoSpecialIndex) a 2-bit run of up to three zero lengths.
void putSmallLengths(const Code& code, unsigned countBits, std::size_t special, BitWriter& out) {
  if (code.single()) {
    out.put(0, countBits);
    out.put(code.singleSymbol, countBits);
    return;
  }
  const std::size_t n = usedLength(code.lengths);
  out.put(static_cast<std::uint32_t>(n), countBits);
  std::size_t i = 0;
  while (i < n) {
    putSmallLength(code.lengths[i++], out);
    if (i == special) {
      std::size_t run = 0;
      while (run < 3 && i < n && code.lengths[i] == 0) {
        ++run;
        ++i;
      }
      out.put(static_cast<std::uint32_t>(run), 2);
    }
  }
}

// The literal/length code lengths as length-code symbols: runs of zero lengths, and
// length + 2 for a nonzero length.
struct LengthItem {
  std::uint8_t symbol = 0;
  std::uint16_t extra = 0;
};

std::vector<LengthItem> lengthItems(std::span<const std::uint8_t> lengths) {
  std::vector<LengthItem> items;
  const std::size_t n = usedLength(lengths);
  std::size_t i = 0;
  while (i < n) {
    if (lengths[i] != 0) {
      items.push_back({static_cast<std::uint8_t>(lengths[i] + kLengthCodeBias), 0});
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i < n && lengths[i] == 0) {
      ++run;
      ++i;
    }
    if (run <= 2) {
      for (std::size_t k = 0; k < run; ++k) items.push_back({kOneZero, 0});
    } else if (run <= 18) {
      items.push_back({kShortZeroRun, static_cast<std::uint16_t>(run - 3)});
    } else if (run == 19) {
      items.push_back({kOneZero, 0});
      items.push_back({kShortZeroRun, 15});
    } else {
      items.push_back({kLongZeroRun, static_cast<std::uint16_t>(run - 20)});
    }
  }
  return items;
}

void putCharLengths(const Code& chars, const std::vector<LengthItem>& items, const Code& lengthCode,
                    BitWriter& out) {
  if (chars.single()) {
    out.put(0, kCharCountBits);
    out.put(chars.singleSymbol, kCharCountBits);
    return;
  }
  out.put(static_cast<std::uint32_t>(usedLength(chars.lengths)), kCharCountBits);
  for (const LengthItem& item : items) {
    lengthCode.put(item.symbol, out);
    if (item.symbol == kShortZeroRun) out.put(item.extra, kShortZeroRunBits);
    if (item.symbol == kLongZeroRun) out.put(item.extra, kCharCountBits);
  }
}

// The three codes of a block, from what it holds.
struct BlockCodes {
  Code chars;
  Code positions;
  std::vector<LengthItem> items;
  Code lengthCode;

  explicit BlockCodes(const SymbolCounts& counts)
      : chars(counts.symbol),
        positions(counts.position),
        items(chars.single() ? std::vector<LengthItem>{} : lengthItems(chars.lengths)),
        lengthCode(itemCounts(items)) {}

  static std::array<std::uint32_t, kLengthCodeSymbols> itemCounts(
      const std::vector<LengthItem>& items) {
    std::array<std::uint32_t, kLengthCodeSymbols> counts{};
    for (const LengthItem& item : items) ++counts[item.symbol];
    return counts;
  }

  void putHeader(std::size_t codeCount, BitWriter& out) const {
    out.put(static_cast<std::uint32_t>(codeCount), 16);
    putSmallLengths(lengthCode, kLengthCodeCountBits, kLengthCodeSpecialIndex, out);
    putCharLengths(chars, items, lengthCode, out);
    putSmallLengths(positions, kPositionCountBits, kNoSpecialIndex, out);
  }
};

}  // namespace

void writeBlock(std::span<const Token> tokens, BitWriter& out) {
  SymbolCounts counts;
  counts.add(tokens);
  const BlockCodes codes(counts);
  codes.putHeader(tokens.size(), out);
  for (const Token& token : tokens) {
    codes.chars.put(token.symbol, out);
    if (!token.isMatch()) continue;
    const unsigned symbol = positionSymbol(token.position);
    codes.positions.put(symbol, out);
    const unsigned extra = positionExtraBits(symbol);
    if (extra > 0) out.put(token.position - (1u << extra), extra);
  }
}

std::size_t blockBits(const SymbolCounts& counts, std::size_t codeCount) {
  const BlockCodes codes(counts);
  BitWriter header;
  codes.putHeader(codeCount, header);
  std::size_t bits = header.bitCount();
  for (std::size_t s = 0; s < kCharSymbols; ++s) {
    bits += std::size_t{counts.symbol[s]} * codes.chars.lengths[s];
  }
  for (std::size_t s = 0; s < kPositionSymbols; ++s) {
    bits += std::size_t{counts.position[s]} *
            (codes.positions.lengths[s] + positionExtraBits(static_cast<unsigned>(s)));
  }
  return bits;
}

}  // namespace romlift::encoder
