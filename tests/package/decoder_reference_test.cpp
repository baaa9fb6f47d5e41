// The decoder against a plain, byte-at-a-time reading of the format, on random well-formed
// streams: random code shapes up to 16 bits, single-symbol alphabets, zero runs in the length
// sections, matches of every distance class, early ends and expansions one after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "package/decoder.h"
#include "reference_decoder.h"
#include "stream_builder.h"

namespace romlift::package {
namespace {

using testing::ReferenceDecoder;
using testing::StreamBuilder;

class RandomStreams {
 public:
  explicit RandomStreams(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool chance(unsigned percent) { return below(100) < percent; }

  // Complete code lengths (no longer than 16) for `m` of the `n` symbols, `first` always among
  // them.
  std::vector<std::uint8_t> completeCode(std::size_t n, std::size_t m, std::size_t first = 0) {
    std::vector<std::uint8_t> depths = {1, 1};
    while (depths.size() < m) {
      const std::size_t i = below(depths.size());
      if (depths[i] >= 16) continue;
      const auto deeper = static_cast<std::uint8_t>(depths[i] + 1);
      depths[i] = deeper;
      depths.push_back(deeper);
    }
    std::vector<std::size_t> symbols(n);
    std::iota(symbols.begin(), symbols.end(), std::size_t{0});
    std::shuffle(symbols.begin(), symbols.end(), rng_);
    std::iter_swap(symbols.begin(), std::find(symbols.begin(), symbols.end(), first));
    std::vector<std::uint8_t> lengths(n, 0);
    for (std::size_t i = 0; i < m; ++i) lengths[symbols[i]] = depths[i];
    return lengths;
  }

  // One block of `codes` codes; adds what it produces to `produced`.
  void block(StreamBuilder& b, std::uint16_t codes, std::size_t& produced) {
    b.blockHeader(codes);
    b.lengthCodeLengths(completeCode(19, 19));

    std::vector<std::uint16_t> chars;
    if (chance(10)) {
      const auto single = static_cast<std::uint16_t>(below(510));
      b.charSingle(single);
      chars = {single};
    } else {
      // Few symbols give long zero runs; many give long codes.
      const std::size_t m = chance(50) ? 2 + below(30) : 2 + below(509);
      const auto lengths = completeCode(510, m, below(510));
      b.charLengths(lengths);
      for (std::uint16_t s = 0; s < 510; ++s) {
        if (lengths[s] != 0) chars.push_back(s);
      }
    }

    std::vector<std::uint16_t> positions;
    if (chance(20)) {
      const auto single = static_cast<std::uint8_t>(below(13));
      b.positionSingle(single);
      positions = {single};
    } else {
      const auto lengths = completeCode(13, 2 + below(12));
      b.positionLengths(lengths);
      for (std::uint16_t s = 0; s < 13; ++s) {
        if (lengths[s] != 0) positions.push_back(s);
      }
    }

    codesStart_ = b.bitCount();
    for (unsigned i = 0; i < codes; ++i) {
      const std::uint16_t sym = chars[below(chars.size())];
      b.charCode(sym);
      if (sym < 256) {
        ++produced;
        continue;
      }
      produced += sym - 253u;
      const std::uint16_t j = positions[below(positions.size())];
      b.positionCode(j, j > 1 ? static_cast<std::uint32_t>(below(std::size_t{1} << (j - 1))) : 0);
    }
  }

  // A stream of a few blocks, and a size to expand it to: mostly what it produces, sometimes
  // less (the last match runs past it) or more (the rest comes from zero bits). Some streams
  // end early, among the codes of their last block.
  std::vector<std::uint8_t> stream(std::uint32_t& origSize) {
    StreamBuilder b;
    std::size_t produced = 0;
    const std::size_t blocks = 1 + below(3);
    for (std::size_t i = 0; i < blocks; ++i) {
      block(b, static_cast<std::uint16_t>(1 + below(400)), produced);
    }
    auto bytes = b.finish();
    origSize = static_cast<std::uint32_t>(produced);
    if (chance(20)) origSize = static_cast<std::uint32_t>(below(produced + 1));
    if (chance(10)) origSize += static_cast<std::uint32_t>(below(5000));
    if (chance(10)) {
      const std::size_t codesByte = codesStart_ / 8 + 1;
      if (codesByte < bytes.size()) bytes.resize(codesByte + below(bytes.size() - codesByte));
    }
    return bytes;
  }

 private:
  std::mt19937 rng_;
  std::size_t codesStart_ = 0;  // bit where the codes of the last block begin
};

TEST(DecoderReferenceTest, RandomWellFormedStreamsDecodeAsTheFormatSays) {
  RandomStreams random(20261213);
  std::ostringstream out;
  std::ostringstream dots;
  StreamReport report(out, dots);
  auto decoder = std::make_unique<Decoder>(report);
  auto reference = std::make_unique<ReferenceDecoder>();

  // One decoder each for the whole run, so that every expansion follows the one before.
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    std::uint32_t origSize = 0;
    // Some streams stand after other bytes of the image area, as a second entry does.
    std::vector<std::uint8_t> area(random.below(100), 0xC3);
    const auto stream = random.stream(origSize);
    const auto at = static_cast<std::uint32_t>(area.size());
    area.insert(area.end(), stream.begin(), stream.end());

    EntryLookup fast{{}, 0, 0, at, origSize, static_cast<std::uint32_t>(stream.size()), 0};
    EntryLookup plain = fast;
    out.str("");
    dots.str("");
    const bool blockFinished = decoder->blockCodesLeft() == 0;
    decoder->expandPackageEntry(area, fast);
    reference->expand(area, plain);
    if (reference->undefined) {
      // A stream that starts inside the last one's unfinished block is read as codes of that
      // block; it may well meet a table fault. Go on with fresh decoders.
      ASSERT_FALSE(blockFinished);
      decoder = std::make_unique<Decoder>(report);
      reference = std::make_unique<ReferenceDecoder>();
      continue;
    }

    EXPECT_EQ(out.str(), reference->out);
    EXPECT_EQ(dots.str(), reference->dots);
    EXPECT_EQ(decoder->blockCodesLeft(), reference->blockCodesLeft);
    EXPECT_EQ(fast.entryInputPos, plain.entryInputPos);
    EXPECT_EQ(fast.entryCompSize, plain.entryCompSize);
    const std::size_t compared = std::min<std::size_t>(origSize + 300, kImageAreaSize);
    ASSERT_TRUE(std::equal(reference->decodedImage.begin(),
                           reference->decodedImage.begin() + static_cast<std::ptrdiff_t>(compared),
                           decoder->decodedImage().begin()));
  }
}

}  // namespace
}  // namespace romlift::package
