#include "package/image_check.h"

#include <gtest/gtest.h>

#include <vector>

#include "package/layout.h"

namespace romlift::package {
namespace {

void putWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t word) {
  image[offset] = static_cast<std::uint8_t>(word >> 8);
  image[offset + 1] = static_cast<std::uint8_t>(word);
}

TEST(ImageCheckTest, WordsUpToTheCheckWordSumToZero) {
  std::vector<std::uint8_t> image(kImageAreaSize, 0);
  putWord(image, 0, 0x1234);
  putWord(image, 0x1000, 0xFFFF);
  // 1234h + FFFFh + EDCDh = 20000h: the low 16 bits are 0.
  putWord(image, kChecksumWordOffset, 0xEDCD);
  EXPECT_EQ(imageCheckSum(image), 0);
  EXPECT_TRUE(imageCheckPasses(image));

  // Bytes after the check word take no part.
  putWord(image, kChecksumWordOffset + 2, 0x5555);
  image.back() = 0x77;
  EXPECT_TRUE(imageCheckPasses(image));

  // A sum of FFFFh fails, and so does a word that moved to an odd offset.
  putWord(image, kChecksumWordOffset, 0xEDCC);
  EXPECT_EQ(imageCheckSum(image), 0xFFFF);
  EXPECT_FALSE(imageCheckPasses(image));
  putWord(image, kChecksumWordOffset, 0xEDCD);
  putWord(image, 0, 0x0000);
  putWord(image, 1, 0x1234);
  EXPECT_FALSE(imageCheckPasses(image));
}

TEST(ImageCheckTest, AnImageTooShortForTheCheckWordFails) {
  const std::vector<std::uint8_t> image(kChecksumWordOffset + 1, 0);
  EXPECT_EQ(imageCheckSum(image), 0);
  EXPECT_FALSE(imageCheckPasses(image));
  EXPECT_TRUE(imageCheckPasses(std::vector<std::uint8_t>(kChecksumWordOffset + 2, 0)));
}

}  // namespace
}  // namespace romlift::package
