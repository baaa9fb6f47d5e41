#include "package/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "stream_builder.h"

namespace romlift::package {
namespace {

using testing::StreamBuilder;

class DecoderTest : public ::testing::Test {
 protected:
  // Expands `stream` as an entry whose data begins at image offset `at` and returns the first
  // `shown` bytes of decodedImage (origSize bytes when shown is 0).
  std::vector<std::uint8_t> expand(const std::vector<std::uint8_t>& stream, std::uint32_t origSize,
                                   std::size_t shown = 0) {
    area = stream;
    lookup.entryInputPos = 0;
    lookup.entryCompSize = static_cast<std::uint32_t>(stream.size());
    lookup.entryOrigSize = origSize;
    decoder.expandPackageEntry(area, lookup);
    return image(shown == 0 ? origSize : shown);
  }

  std::vector<std::uint8_t> image(std::size_t count) const {
    const auto decoded = decoder.decodedImage();
    return {decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(count)};
  }

  std::ostringstream out;
  std::ostringstream err;
  StreamReport report{out, err};
  Decoder decoder{report};
  std::vector<std::uint8_t> area;
  EntryLookup lookup;
};

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST_F(DecoderTest, LiteralsAndMatchesWithFullCodes) {
  auto stream = StreamBuilder()
                    .fullBlock(6)
                    .literal('a')
                    .literal('b')
                    .literal('c')
                    .match(4, 3)  // "abca"
                    .literal(0)
                    .literal(0xFF)
                    .finish();
  EXPECT_EQ(expand(stream, 9), bytesOf(std::string("abcabca") + '\0' + '\xFF'));
  EXPECT_EQ(decoder.blockCodesLeft(), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), ".");
}

TEST_F(DecoderTest, OverlappingMatchesRepeatTheirPattern) {
  struct Case {
    std::size_t distance;
    std::size_t length;
  };
  for (const Case& c :
       {Case{1, 256}, Case{2, 7}, Case{3, 20}, Case{7, 30}, Case{8, 100}, Case{9, 256}}) {
    SCOPED_TRACE(c.distance);
    StreamBuilder b;
    b.fullBlock(static_cast<std::uint16_t>(c.distance + 1));
    std::string expected;
    for (std::size_t i = 0; i < c.distance; ++i) {
      const auto byte = static_cast<char>('A' + i);
      b.literal(static_cast<std::uint8_t>(byte));
      expected += byte;
    }
    b.match(c.length, c.distance);
    for (std::size_t i = 0; i < c.length; ++i) expected += expected[i];
    EXPECT_EQ(expand(b.finish(), static_cast<std::uint32_t>(expected.size())), bytesOf(expected));
  }
}

TEST_F(DecoderTest, PositionSymbolsGiveTheirDistances) {
  // Symbol 1 reads no extra bits (distance 2); symbol 12 reads 11 and reaches 4,096 back.
  StreamBuilder b;
  b.fullBlock(4096 + 2);
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < 4096; ++i) {
    const auto byte = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    b.literal(byte);
    expected.push_back(byte);
  }
  b.match(3, 4096).match(3, 2);
  for (std::size_t i = 0; i < 3; ++i) expected.push_back(expected[i]);
  for (std::size_t i = 0; i < 3; ++i) expected.push_back(expected[expected.size() - 2]);
  EXPECT_EQ(expand(b.finish(), 4096 + 6), expected);
}

TEST_F(DecoderTest, MatchesBeforeTheFirstByteReadBlanks) {
  auto stream = StreamBuilder().fullBlock(3).match(3, 4096).literal('x').match(3, 2).finish();
  EXPECT_EQ(expand(stream, 7), bytesOf("   x x "));
}

TEST_F(DecoderTest, BlanksAreRestoredForEveryExpansion) {
  expand(StreamBuilder().fullBlock(1).match(256, 1).finish(), 256);
  auto second = StreamBuilder().fullBlock(1).match(5, 1).finish();
  EXPECT_EQ(expand(second, 5), bytesOf("     "));
}

TEST_F(DecoderTest, CountFieldZeroMakesEverySymbolTheOneSent) {
  // Position alphabet of the one symbol 0: a match's position costs no bits.
  auto position0 = StreamBuilder()
                       .blockHeader(3)
                       .standardLengthCode()
                       .fullCharCode()
                       .positionSingle(0)
                       .literal('a')
                       .literal('b')
                       .match(3, 1)
                       .finish();
  EXPECT_EQ(expand(position0, 5), bytesOf("abbbb"));

  // Position alphabet of the one symbol 5: a match still reads its 4 extra bits.
  StreamBuilder b;
  b.blockHeader(21).standardLengthCode().fullCharCode().positionSingle(5);
  for (char c = 'a'; c < 'a' + 20; ++c) b.literal(static_cast<std::uint8_t>(c));
  b.match(3, 20);
  EXPECT_EQ(expand(b.finish(), 23), bytesOf("abcdefghijklmnopqrstabc"));

  // Literal/length alphabet of the one symbol 'A': every code is 'A' and costs no bits.
  auto literalA =
      StreamBuilder().blockHeader(5).lengthCodeSingle(0).charSingle('A').positionSingle(0).finish();
  EXPECT_EQ(expand(literalA, 5), bytesOf("AAAAA"));

  // Length code of the one symbol 3: every literal/length length is 1, sent with no bits.
  auto viaLengthCode = StreamBuilder()
                           .blockHeader(2)
                           .lengthCodeSingle(3)
                           .bits(2, 9)  // two lengths: symbols 0 and 1 of 1 bit each
                           .positionSingle(0)
                           .bits(0b10, 2)
                           .finish();
  EXPECT_EQ(expand(viaLengthCode, 2), (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(out.str(), "");
}

TEST_F(DecoderTest, SingleSymbolsOutsideTheirAlphabetsAreSymbolZero) {
  // Literal/length 511 becomes literal 0; position 15 becomes distance 1; both cost no bits.
  auto literal = StreamBuilder()
                     .blockHeader(2)
                     .lengthCodeSingle(0)
                     .bits(0, 9)
                     .bits(511, 9)
                     .positionSingle(0)
                     .finish();
  EXPECT_EQ(expand(literal, 2), (std::vector<std::uint8_t>{0, 0}));
  auto position = StreamBuilder()
                      .blockHeader(3)
                      .standardLengthCode()
                      .fullCharCode()
                      .bits(0, 4)
                      .bits(15, 4)
                      .literal('p')
                      .charCode(256)
                      .literal('q')
                      .finish();
  EXPECT_EQ(expand(position, 5), bytesOf("ppppq"));
  // A length code of 31 becomes run code 0: every literal/length length is 0, so the table is
  // left without codes and says so.
  auto lengths = StreamBuilder().blockHeader(1).bits(0, 5).bits(31, 5).bits(3, 9).finish();
  expand(lengths, 1);
  EXPECT_NE(out.str().find("\nBad table (2)\n"), std::string::npos);
  EXPECT_EQ(lookup.entryCompSize, 0u);
}

TEST_F(DecoderTest, BlockHeaderZeroCounts65536Codes) {
  auto stream = StreamBuilder()
                    .blockHeader(0)
                    .lengthCodeSingle(0)
                    .charSingle('A')
                    .positionSingle(0)
                    .blockHeader(1)
                    .lengthCodeSingle(0)
                    .charSingle('B')
                    .positionSingle(0)
                    .finish();
  const auto decoded = expand(stream, 65'537);
  EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 'A'), 65'536);
  EXPECT_EQ(decoded.back(), 'B');
  EXPECT_EQ(decoder.blockCodesLeft(), 0);
}

TEST_F(DecoderTest, ZeroSizeDecodesNothing) {
  auto stream = StreamBuilder().blockHeader(1).lengthCodeSingle(0).charSingle('A').finish();
  expand(stream, 0);
  EXPECT_EQ(image(4), (std::vector<std::uint8_t>(4, 0)));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(decoder.blockCodesLeft(), 0);
  // The bit input starts with 16 bits in view all the same.
  EXPECT_EQ(lookup.entryInputPos, 2u);
  EXPECT_EQ(lookup.entryCompSize, stream.size() - 2);
}

TEST_F(DecoderTest, OneDotPer4096BytesAndOneForThePartLeft) {
  struct Case {
    std::uint32_t size;
    std::string dots;
  };
  for (const Case& c :
       {Case{1, "."}, Case{4095, "."}, Case{4096, "."}, Case{4097, ".."}, Case{3 * 4096, "..."}}) {
    SCOPED_TRACE(c.size);
    err.str("");
    auto stream = StreamBuilder()
                      .blockHeader(0)
                      .lengthCodeSingle(0)
                      .charSingle('A')
                      .positionSingle(0)
                      .finish();
    const auto decoded = expand(stream, c.size);
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 'A'), c.size);
    EXPECT_EQ(err.str(), c.dots);
  }
}

TEST_F(DecoderTest, LastMatchIsCopiedWholePastTheSize) {
  auto stream = StreamBuilder().fullBlock(2).literal('z').match(256, 1).finish();
  const auto decoded = expand(stream, 10, 300);
  EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 'z'), 257);
  EXPECT_EQ(decoded[257], 0);
  EXPECT_EQ(err.str(), ".");
}

TEST_F(DecoderTest, EarlyEndOfInputDecodesZeroBits) {
  // With the full codes, a code of all zero bits is literal 0; the input stops after "ab".
  auto stream = StreamBuilder().fullBlock(100).literal('a').literal('b').finish();
  const auto decoded = expand(stream, 6);
  EXPECT_EQ(decoded, (std::vector<std::uint8_t>{'a', 'b', 0, 0, 0, 0}));
  EXPECT_EQ(lookup.entryCompSize, 0u);
  EXPECT_EQ(lookup.entryInputPos, stream.size());
  EXPECT_EQ(decoder.blockCodesLeft(), 94);
}

TEST_F(DecoderTest, InputCountersMoveByTheBytesInView) {
  // 16 bits stay in view: after n bits of codes the reader has taken ceil((n + 16) / 8) bytes.
  StreamBuilder b;
  b.fullBlock(3).literal('a').literal('b').literal('c');
  const std::size_t used = b.bitCount();
  b.bits(0xFFFF, 16).bits(0xFFFF, 16).bits(0xFFFF, 16);
  const auto stream = b.finish();
  expand(stream, 3);
  EXPECT_EQ(lookup.entryInputPos, (used + 16 + 7) / 8);
  EXPECT_EQ(lookup.entryCompSize, stream.size() - lookup.entryInputPos);
}

TEST_F(DecoderTest, TwoExpansionsInARowMatchFreshDecoders) {
  auto first = StreamBuilder().fullBlock(3).literal('q').match(40, 1).literal('r').finish();
  auto second =
      StreamBuilder().fullBlock(4).literal('s').match(10, 1).match(30, 4096).literal('t').finish();

  std::ostringstream freshOut, freshErr;
  StreamReport freshReport(freshOut, freshErr);
  Decoder fresh(freshReport);
  EntryLookup freshLookup{{}, 0, 0, 0, 42, static_cast<std::uint32_t>(second.size()), 0};
  fresh.expandPackageEntry(second, freshLookup);

  expand(first, 42);
  const auto again = expand(second, 42);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), fresh.decodedImage().begin()));
  EXPECT_EQ(lookup.entryInputPos, freshLookup.entryInputPos);
}

TEST_F(DecoderTest, UnfinishedBlockGoesOnInTheNextExpansion) {
  auto stream = StreamBuilder()
                    .blockHeader(10)
                    .lengthCodeSingle(0)
                    .charSingle('K')
                    .positionSingle(0)
                    .finish();
  expand(stream, 4);
  EXPECT_EQ(decoder.blockCodesLeft(), 6);
  // No header is read: the next six symbols still cost no bits.
  EXPECT_EQ(expand({}, 6), bytesOf("KKKKKK"));
  EXPECT_EQ(decoder.blockCodesLeft(), 0);
}

TEST_F(DecoderTest, IncompleteCodesReportTheirFaultsAndStayInBounds) {
  // One position code of 1 bit leaves half the code space empty: the walk runs out of depth
  // (2) and of node numbers (3). Decoding goes on; a damaged code decodes as symbol 0.
  auto stream = StreamBuilder()
                    .blockHeader(3)
                    .standardLengthCode()
                    .fullCharCode()
                    .positionLengths({1})
                    .literal('a')
                    .match(3, 1)
                    .charCode(256)
                    .bits(0xFFFF, 16)
                    .finish();
  const auto decoded = expand(stream, 7);
  EXPECT_NE(out.str().find("\nBad table (2)\n"), std::string::npos);
  EXPECT_NE(out.str().find("\nBad table (3)\n"), std::string::npos);
  EXPECT_EQ(out.str().find("\nBad table (1)\n"), std::string::npos);
  EXPECT_EQ(decoded, bytesOf("aaaaaaa"));
}

TEST_F(DecoderTest, OverfullCodesLeaveTheExtraSymbolsOut) {
  // Three codes of 1 bit: the first two take the whole code space and the third never decodes.
  auto stream = StreamBuilder()
                    .blockHeader(3)
                    .standardLengthCode()
                    .charLengths(testing::lengthsOf(510, {{'a', 1}, {'b', 1}, {'c', 1}}))
                    .positionSingle(0)
                    .bits(0b011, 3)
                    .finish();
  EXPECT_EQ(expand(stream, 3), bytesOf("abb"));
  EXPECT_EQ(out.str(), "");
}

TEST(DecoderBoundsTest, CountsPastTheAlphabetStayInBounds) {
  struct Case {
    const char* name;
    StreamBuilder stream;
  };
  std::vector<Case> cases;
  {
    // 31 length-code lengths for a 19-symbol alphabet, with a zero run after the third.
    StreamBuilder b;
    b.blockHeader(1).bits(31, 5);
    for (int i = 0; i < 31; ++i) b.bits(4, 3);
    b.charSingle('x').positionSingle(0);
    cases.push_back({"length codes", b});
  }
  {
    // 511 literal/length lengths, then zero runs of 531 past the last entry.
    StreamBuilder b;
    b.blockHeader(1).standardLengthCode().bits(511, 9);
    for (int i = 0; i < 300; ++i) b.lengthCode(11);
    b.lengthCode(2).bits(511, 9);
    b.positionSingle(0);
    cases.push_back({"literal lengths", b});
  }
  {
    // 15 position lengths for a 13-symbol alphabet; the last two are read and not used.
    StreamBuilder b;
    b.blockHeader(1).lengthCodeSingle(0).charSingle(300).bits(15, 4);
    for (int i = 0; i < 15; ++i) b.bits(4, 3);
    cases.push_back({"position lengths", b});
  }

  {
    // A length of 20 (three ones, thirteen more, no closing zero in view).
    StreamBuilder b;
    b.blockHeader(1).bits(1, 5).bits(0xFFFF, 16).bits(0, 2);
    cases.push_back({"length 20", b});
  }
  // Whatever the tables became, the expansion produces its bytes and reads only its input.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream texts;
    std::ostringstream dots;
    StreamReport report(texts, dots);
    Decoder fresh(report);
    const auto stream = c.stream.bits(0xA5A5A5A5, 32).finish();
    EntryLookup entry{{}, 0, 0, 0, 600, static_cast<std::uint32_t>(stream.size()), 0};
    fresh.expandPackageEntry(stream, entry);
    EXPECT_EQ(dots.str(), ".");
    EXPECT_LE(entry.entryInputPos, stream.size());
  }
}

TEST_F(DecoderTest, InputStopsAtTheEndOfTheImageArea) {
  auto stream = StreamBuilder().fullBlock(4).literal('a').literal('b').literal('c').finish();
  area = stream;
  lookup.entryInputPos = 0;
  lookup.entryCompSize = 0xFFFF'FFF0;
  lookup.entryOrigSize = 5;
  decoder.expandPackageEntry(area, lookup);
  EXPECT_EQ(image(5), (std::vector<std::uint8_t>{'a', 'b', 'c', 0, 0}));
  EXPECT_EQ(lookup.entryInputPos, stream.size());
  EXPECT_EQ(lookup.entryCompSize, 0xFFFF'FFF0 - stream.size());

  // An input position past the area reads nothing at all.
  lookup.entryInputPos = static_cast<std::uint32_t>(stream.size() + 10);
  lookup.entryCompSize = 100;
  lookup.entryOrigSize = 3;
  decoder.expandPackageEntry(area, lookup);
  EXPECT_EQ(lookup.entryCompSize, 100u);
}

TEST_F(DecoderTest, SizesBeyondTheImageStopWhenItIsFull) {
  // After 'a' the input runs out: zero bits give literal 0 and, later, headers of zero bits.
  auto stream = StreamBuilder().fullBlock(1).literal('a').finish();
  expand(stream, 0xFFFF'FFFF, 1);
  const auto decoded = decoder.decodedImage();
  EXPECT_EQ(decoded.size(), kImageAreaSize);
  EXPECT_EQ(decoded[0], 'a');
  EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 0), kImageAreaSize - 1);
  EXPECT_EQ(err.str(), std::string(kImageAreaSize / 4096, '.'));
}

TEST_F(DecoderTest, LastMatchPastTheImageKeepsOnlyWhatFits) {
  StreamBuilder b;
  b.fullBlock(8193).literal('x');
  for (int i = 0; i < 8192; ++i) b.match(256, 1);
  expand(b.finish(), kImageAreaSize);
  const auto decoded = decoder.decodedImage();
  EXPECT_EQ(std::count(decoded.begin(), decoded.end(), 'x'), kImageAreaSize);
  EXPECT_EQ(err.str(), std::string(kImageAreaSize / 4096 + 1, '.'));
}

}  // namespace
}  // namespace romlift::package
