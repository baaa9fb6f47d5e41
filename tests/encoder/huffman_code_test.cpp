/*
 * Tests the encoder's Huffman helpers. codeLengths turns symbol counts into code lengths no deeper
 * than a given limit, and canonicalCodes turns those lengths into canonical code values. kraftSum
 * checks that a set of lengths fills the 16-bit code space exactly.
 */
#include "encoder/huffman_code.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace romlift::encoder {
namespace {

using ::testing::ElementsAre;

// Sum of 2^(16 - length) over the symbols present: exactly 2^16 for a complete code, which
// the decoder's table builder insists on.
std::uint64_t kraftSum(const std::vector<std::uint8_t>& lengths) {
  std::uint64_t sum = 0;
  for (std::uint8_t length : lengths) {
    // Example: two 1-bit codes add 2^15 each, giving 2^16. Zero lengths are skipped because an
    // absent symbol takes no code space.
    if (length != 0) sum += std::uint64_t{1} << (16 - length);
  }
  return sum;
}

TEST(CodeLengths, FibonacciCountsAreHeldTo16BitsAndStayComplete) {
  // Unlimited, these counts would give a code 29 bits deep.
  std::vector<std::uint32_t> counts = {1, 1};
  // The counts grow as 1, 1, 2, 3, 5, … up to 30 symbols, so every Huffman merge adds a level.
  // That is why the unlimited depth is 29.
  while (counts.size() < 30)
    counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
  // A trailing zero count checks that an absent symbol, at index 30, gets length 0.
  counts.push_back(0);
  const std::vector<std::uint8_t> lengths = codeLengths(counts, 16);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 16);
  EXPECT_EQ(kraftSum(lengths), std::uint64_t{1} << 16);
  EXPECT_EQ(lengths.back(), 0) << "a symbol that does not occur has no code";
  // end() - 1 leaves out the absent symbol, whose 0 would otherwise be the minimum.
  EXPECT_EQ(lengths[29], *std::min_element(lengths.begin(), lengths.end() - 1))
      << "the most frequent symbol has the shortest code";
}

TEST(CodeLengths, SkewedCountsGiveTheHuffmanLengths) {
  // Traced: counts 1 and 1 merge to 2, that merges with 2 to give 4, and 4 merges with 10. This
  // yields lengths 3, 3, 2 and 1, while the zero count keeps 0.
  EXPECT_THAT(codeLengths(std::vector<std::uint32_t>{10, 0, 1, 1, 2}, 16),
              ElementsAre(1, 0, 3, 3, 2));
  EXPECT_THAT(codeLengths(std::vector<std::uint32_t>{5, 5}, 16), ElementsAre(1, 1));
}

TEST(CodeLengths, FewerThanTwoSymbolsGiveNoCode) {
  // A single present symbol still gets length 0, the same as when nothing occurs.
  EXPECT_THAT(codeLengths(std::vector<std::uint32_t>{0, 7, 0}, 16), ElementsAre(0, 0, 0));
  EXPECT_THAT(codeLengths(std::vector<std::uint32_t>{0, 0}, 16), ElementsAre(0, 0));
}

TEST(CanonicalCodes, ShorterCodesFirstThenBySymbol) {
  // Length 1 first: symbol 1 gets 0. Then length 2: symbol 0 gets 10. Then length 3 by symbol: 2
  // gets 110 and 4 gets 111. Symbol 3, with length 0, gets value 0.
  EXPECT_THAT(canonicalCodes(std::vector<std::uint8_t>{2, 1, 3, 0, 3}),
              ElementsAre(0b10, 0b0, 0b110, 0, 0b111));
}

}  // namespace
}  // namespace romlift::encoder
