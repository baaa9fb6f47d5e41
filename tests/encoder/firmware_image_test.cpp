// The synthetic firmware image: the same bytes for the same request, and the mix of content
// that makes it compress like firmware rather than like noise or zeros.
#include "synth/firmware_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace romlift::synth {
namespace {

std::uint32_t crc32Of(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(FirmwareImage, SameSizeAndSeedGiveTheSameBytesEverywhere) {
  // The generated package is built from this image: a change here changes what ships.
  EXPECT_EQ(crc32Of(firmwareImage(65'536, 1)), 0x02737887u);
  EXPECT_EQ(firmwareImage(10'000, 5), firmwareImage(10'000, 5));
  EXPECT_NE(firmwareImage(10'000, 5), firmwareImage(10'000, 6));
}

TEST(FirmwareImage, FillCoversTheWholeSpan) {
  std::vector<std::uint8_t> image(3'000, 0xA5);
  fillFirmwareImage(image, 9);
  EXPECT_EQ(image, firmwareImage(3'000, 9));
  EXPECT_TRUE(firmwareImage(0, 1).empty());
}

TEST(FirmwareImage, CompressesLikeFirmware) {
  const std::vector<std::uint8_t> image = firmwareImage(2'097'152, 1);
  uLongf size = compressBound(static_cast<uLong>(image.size()));
  std::vector<std::uint8_t> packed(size);
  ASSERT_EQ(compress2(packed.data(), &size, image.data(), static_cast<uLong>(image.size()), 9),
            Z_OK);
  const double ratio = static_cast<double>(size) / static_cast<double>(image.size());
  EXPECT_GT(ratio, 0.30) << "too regular to stand for firmware";
  EXPECT_LT(ratio, 0.60) << "too random to stand for firmware";

  // Erased flash at the end, as in a real part.
  EXPECT_TRUE(std::all_of(image.end() - 4'096, image.end(), [](auto b) { return b == 0xFF; }));
  // Message texts: printable runs of some length.
  std::size_t textBytes = 0;
  std::size_t run = 0;
  for (std::uint8_t b : image) {
    run = (b >= 0x20 && b < 0x7F) ? run + 1 : 0;
    if (run == 8) textBytes += 8;
    if (run > 8) ++textBytes;
  }
  EXPECT_GT(textBytes, image.size() / 50);
}

}  // namespace
}  // namespace romlift::synth
