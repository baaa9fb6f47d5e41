// The flash procedure's preparation of a compressed package, end to end: entries made by the
// encoder from firmware-like images, found for a drive, expanded and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "encoder/stream_encoder.h"
#include "package/decoder.h"
#include "package/entry_lookup.h"
#include "package/image_check.h"
#include "package/layout.h"
#include "synth/firmware_image.h"

namespace romlift::package {
namespace {

// A firmware-like image whose check word balances the 16-bit sum.
std::vector<std::uint8_t> checkedImage(std::size_t size, std::uint64_t seed) {
  auto image = synth::firmwareImage(size, seed);
  image[kChecksumWordOffset] = 0;
  image[kChecksumWordOffset + 1] = 0;
  const auto balance = static_cast<std::uint16_t>(0x10000 - imageCheckSum(image));
  image[kChecksumWordOffset] = static_cast<std::uint8_t>(balance >> 8);
  image[kChecksumWordOffset + 1] = static_cast<std::uint8_t>(balance);
  return image;
}

// Appends an entry for the drive with identification values `id` at `at`; returns its end.
std::size_t putEntry(std::vector<std::uint8_t>& area, std::size_t at,
                     std::array<std::uint8_t, 3> id, const std::string& name,
                     std::span<const std::uint8_t> image) {
  const auto stream = encoder::encodeStream(image);
  auto put32 = [&](std::size_t offset, std::size_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
      area[at + offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
  };
  std::copy(kPackageTag.begin(), kPackageTag.end(), area.begin() + static_cast<std::ptrdiff_t>(at));
  for (std::size_t i = 0; i < 3; ++i) {
    area[at + 14 + 2 * i] = id[i];
    area[at + 15 + 2 * i] = static_cast<std::uint8_t>(~id[i]);
  }
  put32(20, image.size());
  put32(26, stream.size());
  for (std::size_t i = 0; i < 16; ++i) {
    area[at + 32 + i] = static_cast<std::uint8_t>(~(i < name.size() ? name[i] : '\0'));
  }
  std::copy(stream.begin(), stream.end(), area.begin() + static_cast<std::ptrdiff_t>(at + 48));
  return at + 48 + stream.size();
}

TEST(PackageRoundTripTest, FoundEntriesExpandToTheirImages) {
  const auto large = checkedImage(kChecksumWordOffset + 2, 7);
  const auto small = synth::firmwareImage(65'536, 8);
  std::vector<std::uint8_t> area(kImageAreaSize, 0);
  const std::size_t second = putEntry(area, 0, {0x11, 0x22, 0x33}, "\\JX05S.BIN", small);
  putEntry(area, second, {0x44, 0x55, 0x66}, "\\JX13L.BIN", large);

  std::ostringstream out;
  std::ostringstream dots;
  StreamReport report(out, dots);
  auto decoder = std::make_unique<Decoder>(report);

  // The drive of the second entry: entry 1 misses, entry 2 matches.
  EntryLookup lookup;
  lookup.driveId = {0x44, 0x55, 0x66};
  ASSERT_FALSE(findPackageEntry(area, lookup, 1));
  ASSERT_TRUE(findPackageEntry(area, lookup, 2));
  EXPECT_EQ(entryRevision(area, lookup), 13);
  const std::uint32_t compSize = lookup.entryCompSize;
  decoder->expandPackageEntry(area, lookup);
  const auto image = decoder->decodedImage();
  EXPECT_TRUE(std::equal(large.begin(), large.end(), image.begin()));
  EXPECT_TRUE(imageCheckPasses(image));
  EXPECT_EQ(decoder->blockCodesLeft(), 0);
  EXPECT_EQ(lookup.entryCompSize, 0u);
  EXPECT_EQ(lookup.entryInputPos, second + 48 + compSize);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(dots.str(), std::string((large.size() + 4095) / 4096, '.'));

  // Then the drive of the first entry, with the same decoder: its image replaces the start of
  // decodedImage and the rest stays as the first expansion left it.
  lookup.driveId = {0x11, 0x22, 0x33};
  ASSERT_TRUE(findPackageEntry(area, lookup, 1));
  EXPECT_EQ(entryRevision(area, lookup), 5);
  decoder->expandPackageEntry(area, lookup);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), image.begin()));
  EXPECT_TRUE(std::equal(large.begin() + 65'536 + 256, large.end(), image.begin() + 65'536 + 256));
  EXPECT_FALSE(imageCheckPasses(image));
}

}  // namespace
}  // namespace romlift::package
