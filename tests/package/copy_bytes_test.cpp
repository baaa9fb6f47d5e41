// The byte copy that fills upload blocks: the range and its zero byte, or nothing at all.
#include <gtest/gtest.h>

#include <array>

#include "package/copy_bytes.h"

namespace romlift::test {
namespace {

TEST(CopyBytes, CopiesTheRangeAndEndsItWithAZeroByte) {
  const std::array<std::uint8_t, 6> source = {1, 2, 3, 4, 5, 6};
  std::array<std::uint8_t, 5> destination;
  destination.fill(0xEE);
  ASSERT_TRUE(copyBytes(source, 2, 3, destination));
  EXPECT_EQ(destination, (std::array<std::uint8_t, 5>{3, 4, 5, 0, 0xEE}));

  destination.fill(0xEE);
  ASSERT_TRUE(copyBytes(source, 6, 0, destination));
  EXPECT_EQ(destination, (std::array<std::uint8_t, 5>{0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(CopyBytes, RefusesRangesOutsideEitherBufferAndTouchesNothing) {
  const std::array<std::uint8_t, 6> source = {1, 2, 3, 4, 5, 6};
  std::array<std::uint8_t, 4> destination;
  destination.fill(0xEE);
  EXPECT_FALSE(copyBytes(source, 4, 3, destination));           // past the source
  EXPECT_FALSE(copyBytes(source, 0xFFFFFFFF, 2, destination));  // offset wraps
  EXPECT_FALSE(copyBytes(source, 0, 4, destination));           // no room for the zero byte
  EXPECT_EQ(destination, (std::array<std::uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace romlift::test
