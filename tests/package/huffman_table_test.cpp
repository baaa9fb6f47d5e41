// Code tables of complete codes, the kind every encoder writes and the decoder builds the
// direct way: each symbol's canonical code (by length, then by symbol) leads back to it, through
// the table alone or through tree nodes below it, and stale tables of an earlier block do not
// matter.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "package/decoder_report.h"
#include "package/huffman_table.h"

namespace romlift::package {
namespace {

struct CompleteCode {
  const char* name;
  std::uint16_t n;
  unsigned tableBits;
  std::vector<std::uint8_t> lengths;
};

void PrintTo(const CompleteCode& c, std::ostream* os) {
  *os << c.name;
}

// Lengths 1, 2, ..., 15, 16, 16 from symbol `first` on: a complete code of 17 symbols.
void chain(std::vector<std::uint8_t>& lengths, std::size_t first, unsigned shortest) {
  for (unsigned len = shortest; len <= kMaxCodeLength; ++len)
    lengths[first++] = static_cast<std::uint8_t>(len);
  lengths[first] = kMaxCodeLength;
}

CompleteCode ptChain() {
  CompleteCode c{"PositionChain", kLengthCodeCount, kPtTableBits,
                 std::vector<std::uint8_t>(kLengthCodeCount)};
  chain(c.lengths, 0, 1);
  return c;
}

CompleteCode charsWithLongTail() {
  // Half the code space for 256 nine-bit literals, the other half a chain down to 16 bits.
  CompleteCode c{"CharsWithLongTail", kCharCount, kCharTableBits,
                 std::vector<std::uint8_t>(kCharCount)};
  std::fill_n(c.lengths.begin(), 256, std::uint8_t{9});
  chain(c.lengths, 300, 2);
  return c;
}

CompleteCode evenPositions() {
  CompleteCode c{"EvenPositions", kPositionCount, kPtTableBits,
                 std::vector<std::uint8_t>(kPositionCount)};
  // No code longer than the table: eight 4-bit codes fill half the space, four 3-bit ones the rest.
  std::fill_n(c.lengths.begin(), 8, std::uint8_t{4});
  std::fill_n(c.lengths.begin() + 8, 4, std::uint8_t{3});
  return c;
}

class CompleteCodeTable : public ::testing::TestWithParam<CompleteCode> {};

TEST_P(CompleteCodeTable, EveryCanonicalCodeLeadsBackToItsSymbol) {
  const CompleteCode& c = GetParam();
  // A table and nodes full of what an earlier block could have left.
  std::vector<std::uint16_t> table(std::size_t{1} << c.tableBits, 600);
  std::vector<std::uint16_t> left(kNodeCount, 700);
  std::vector<std::uint16_t> right(kNodeCount, 800);
  std::ostringstream problems;
  std::ostringstream dots;
  StreamReport report{problems, dots};
  const TableResult result = buildTable(c.n, c.lengths, c.tableBits, table, left, right, report);
  EXPECT_EQ(result.conditions, 0);
  EXPECT_TRUE(problems.str().empty());

  std::uint32_t code = 0;
  unsigned codeLength = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    code <<= len - codeLength;
    codeLength = len;
    for (std::uint16_t s = 0; s < c.n; ++s) {
      if (c.lengths[s] != len) continue;
      const std::uint64_t window = std::uint64_t{code} << (64 - len);
      std::uint16_t j = table[window >> (64 - c.tableBits)];
      std::uint64_t mask = std::uint64_t{1} << (63 - c.tableBits);
      while (j >= c.n && j < result.nodesEnd) {
        j = (window & mask) != 0 ? right[j] : left[j];
        mask >>= 1;
      }
      EXPECT_EQ(j, s) << "symbol " << s << ", " << len << " bits";
      ++code;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, CompleteCodeTable,
                         ::testing::Values(ptChain(), charsWithLongTail(), evenPositions()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace romlift::package
