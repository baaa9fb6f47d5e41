// The encoder's choices that the round trips alone would not show: the exact bits of the
// single-symbol forms, how well it compresses, and that it reaches as far back as it may.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "encoder/stream_encoder.h"
#include "synth/firmware_image.h"
#include "test_inputs.h"

namespace romlift::encoder::testing {
namespace {

TEST(StreamFormat, EmptyInputGivesEmptyStream) {
  EXPECT_TRUE(encodeStream({}).empty());
}

TEST(StreamFormat, OneByteIsSentInTheSingleSymbolForms) {
  // 16-bit code count 1; length codes: count 0, symbol 0; literals/lengths: count 0, symbol
  // 5Ah; positions: count 0, symbol 0; the literal's code then takes no bits.
  //   0000000000000001 00000 00000 000000000 001011010 0000 0000 (+ 4 padding bits)
  const std::vector<std::uint8_t> expected = {0x00, 0x01, 0x00, 0x00, 0x05, 0xA0, 0x00};
  EXPECT_EQ(encodeStream(std::vector<std::uint8_t>{0x5A}), expected);
}

// Size of the input after zlib's deflate at its strongest, with the same 4,096-byte window.
std::size_t deflateSize4K(const std::vector<std::uint8_t>& input) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -12, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())));
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

TEST(StreamFormat, FirmwareCompressesBetterThanLazyDeflateWithTheSameWindow) {
  // Same dictionary, similar codes: an optimal parse should beat a lazy one.
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    const std::vector<std::uint8_t> image = synth::firmwareImage(262'144, seed);
    const std::size_t ours = encodeStream(image).size();
    const std::size_t deflated = deflateSize4K(image);
    EXPECT_LT(ours, deflated) << "seed " << seed;
    EXPECT_LT(ours, image.size() * 3 / 4) << "seed " << seed;
  }
}

TEST(StreamFormat, MatchesReachExactly4096BytesBack) {
  const std::vector<std::uint8_t> unit = noise(4'096, 21);
  std::vector<std::uint8_t> twice = unit;
  twice.insert(twice.end(), unit.begin(), unit.end());
  // The second copy costs a few bytes if the encoder sees the first.
  EXPECT_LT(encodeStream(twice).size(), encodeStream(unit).size() + 64);
}

TEST(StreamFormat, RunsAndNoiseCostWhatTheyShould) {
  // A run is 256-byte matches at distance 1: one bit each for the length, none for the
  // position, plus a few headers.
  constexpr std::size_t kRun = 1'000'000;
  EXPECT_LT(encodeStream(std::vector<std::uint8_t>(kRun, 0xFF)).size(), kRun / 256 / 8 + 64);
  // Noise cannot shrink, and must not grow by more than its block headers.
  const std::vector<std::uint8_t> random = noise(200'000, 22);
  EXPECT_LT(encodeStream(random).size(), random.size() + random.size() / 100);
}

}  // namespace
}  // namespace romlift::encoder::testing
