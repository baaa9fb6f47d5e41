// Canonical Huffman code tables of the decoder: a direct table indexed by the next tableBits
// bits of the stream, and tree nodes (leftChild, rightChild) for the codes that are longer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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

}  // namespace romlift::package
