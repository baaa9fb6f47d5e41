// Encoder output expanded by the program's own decoder gives back the input, byte for byte,
// and leaves the decoder ready for the next entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "encoder/stream_encoder.h"
#include "product_decoder.h"
#include "test_inputs.h"

namespace romlift::encoder::testing {

namespace {

class RoundTrip : public ::testing::TestWithParam<InputCase> {};

TEST_P(RoundTrip, ProductDecoderRestoresTheInput) {
  const std::vector<std::uint8_t> input = GetParam().make();
  const std::vector<std::uint8_t> stream = encodeStream(input);
  const Expansion expansion = expandWithProductDecoder(stream, input.size());

  EXPECT_EQ(expansion.complaints, "");
  EXPECT_EQ(expansion.blockCodesLeft, 0) << "the stream must end where a block ends";
  EXPECT_EQ(expansion.compressedBytesLeft, 0u) << "the stream carries bytes nobody reads";
  ASSERT_EQ(expansion.bytes.size(), input.size());
  const auto mismatch = std::mismatch(input.begin(), input.end(), expansion.bytes.begin());
  EXPECT_EQ(mismatch.first, input.end())
      << "first difference at offset " << (mismatch.first - input.begin());
}

INSTANTIATE_TEST_SUITE_P(VariedInputs, RoundTrip, ::testing::ValuesIn(variedInputs()), InputName());

}  // namespace
}  // namespace romlift::encoder::testing
