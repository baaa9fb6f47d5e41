// Canonical Huffman code tables of the decoder: a direct table indexed by the next tableBits
// bits of the stream, and tree nodes (leftChild, rightChild) for the codes that are longer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "package/decoder_report.h"

namespace romlift::package {

inline constexpr std::uint16_t kCharCount = 510;       // literals 0-255, lengths 3-256
inline constexpr std::uint16_t kLengthCodeCount = 19;  // codes of the literal/length lengths
inline constexpr std::uint16_t kPositionCount = 13;    // position classes 0-12
inline constexpr unsigned kCharTableBits = 12;
inline constexpr unsigned kPtTableBits = 8;
inline constexpr unsigned kMaxCodeLength = 16;
inline constexpr std::size_t kNodeCount = 2 * std::size_t{kCharCount} - 1;

// What the decoder keeps between blocks and between expansions.
struct CodeTables {
  std::array<std::uint8_t, kCharCount> charLengths{};
  std::array<std::uint8_t, kLengthCodeCount> ptLengths{};
  std::array<std::uint16_t, std::size_t{1} << kCharTableBits> charTable{};
  std::array<std::uint16_t, std::size_t{1} << kPtTableBits> ptTable{};
  std::array<std::uint16_t, kNodeCount> leftChild{};
  std::array<std::uint16_t, kNodeCount> rightChild{};
  // One past the last tree node built for charTable and for ptTable. A table value at or above
  // its alphabet size names a node only when it is below this; anything else is no code.
  std::uint16_t charNodesEnd = kCharCount;
  std::uint16_t ptNodesEnd = kLengthCodeCount;
};

// The table faults buildTable can meet; each is reported once per occurrence with its text.
enum TableCondition : std::uint8_t {
  kTableOverrun = 1 << 0,     // (1) a short code would run past the end of the table
  kCodeTooLong = 1 << 1,      // (2) the walk needs a code longer than 16 bits
  kOutOfNodes = 1 << 2,       // (3) a tree node number reaches 2n - 1
  kTableFullAtNode = 1 << 3,  // (4) the table is full when a tree node would be entered
  kTableNotFilled = 1 << 4,   // (5) after the walk the table is not exactly full
};

struct TableResult {
  std::uint16_t nodesEnd = 0;   // one past the last node built (n when none)
  std::uint8_t conditions = 0;  // TableCondition bits met
};

// Turns the code lengths of an n-symbol alphabet (n <= lengths.size(), 2n - 1 <= the node
// arrays) into `table` (2^tableBits entries) and tree nodes numbered from n. Codes are canonical:
// by increasing length, then by symbol. Faults are reported as the problem "\nBad table (k)\n" and
// the build goes on without touching anything outside `table`, `leftChild` and `rightChild`:
// a code past the end of the table is cut off, a code longer than 16 bits and a node that cannot
// be numbered stand for symbol 0, and a tree node met with the table full is left out.
TableResult buildTable(std::uint16_t n, std::span<const std::uint8_t> lengths, unsigned tableBits,
                       std::span<std::uint16_t> table, std::span<std::uint16_t> leftChild,
                       std::span<std::uint16_t> rightChild, DecoderReport& report);

// The common case, a complete code of lengths 1 to 16 (as every encoder writes), built the
// direct way: codes counted up by length, then by symbol; a short code fills its run of table
// entries with makeEntry(symbol, length), a long one hangs below its table entry as a path of
// tree nodes numbered from n, the entry made by makeRoot(node) and read back by rootOf(entry)
// (0 when it roots no path yet). It gives the same codes as the walk of buildTable. Nothing when
// the lengths are not such a code; one past the last node built otherwise.
template <typename Entry, typename MakeEntry, typename MakeRoot, typename RootOf>
std::optional<std::uint16_t> buildCompleteCode(
    std::uint16_t n, std::span<const std::uint8_t> lengths, unsigned tableBits,
    std::span<Entry> table, std::span<std::uint16_t> leftChild, std::span<std::uint16_t> rightChild,
    MakeEntry makeEntry, MakeRoot makeRoot, RootOf rootOf) {
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  for (std::size_t s = 0; s < n; ++s) {
    if (lengths[s] > kMaxCodeLength) return std::nullopt;
    ++count[lengths[s]];
  }
  std::uint32_t space = 0;
  std::array<std::uint32_t, kMaxCodeLength + 1> next{};
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    next[len] = space >> (kMaxCodeLength - len);
    space += count[len] << (kMaxCodeLength - len);
  }
  if (space != std::uint32_t{1} << kMaxCodeLength) return std::nullopt;

  // The long codes take the end of the code space: their table entries start out as no node.
  std::uint32_t shortSpace = 0;
  for (unsigned len = 1; len <= tableBits; ++len) shortSpace += count[len] << (tableBits - len);
  std::ranges::fill(table.subspan(shortSpace), Entry{});

  std::uint16_t avail = n;
  for (std::uint16_t s = 0; s < n; ++s) {
    const unsigned len = lengths[s];
    if (len == 0) continue;
    const std::uint32_t code = next[len]++;
    if (len <= tableBits) {
      const std::size_t first = std::size_t{code} << (tableBits - len);
      std::fill_n(table.begin() + static_cast<std::ptrdiff_t>(first),
                  std::size_t{1} << (tableBits - len), makeEntry(s, len));
      continue;
    }
    // The entry of the code's first tableBits bits roots the path of its remaining bits.
    Entry& root = table[code >> (len - tableBits)];
    std::uint16_t node = rootOf(root);
    if (node == 0) {
      node = avail++;
      leftChild[node] = 0;
      rightChild[node] = 0;
      root = makeRoot(node);
    }
    std::uint16_t* link = nullptr;
    for (unsigned bit = len - tableBits; bit-- > 0;) {
      if (link != nullptr) {
        if (*link < n) {
          *link = avail++;
          leftChild[*link] = 0;
          rightChild[*link] = 0;
        }
        node = *link;
      }
      link = ((code >> bit) & 1) != 0 ? &rightChild[node] : &leftChild[node];
    }
    *link = s;
  }
  return avail;
}

}  // namespace romlift::package
