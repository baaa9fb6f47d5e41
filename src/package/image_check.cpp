/*
 * Computes the image's 16-bit check sum and tells whether it passes and whether the image holds
 * one byte value throughout.
 */
#include "package/image_check.h"

#include <algorithm>
#include <functional>

#include "package/layout.h"

namespace romlift::package {

std::uint16_t imageCheckSum(std::span<const std::uint8_t> image) {
  std::uint32_t sum = 0;
  // Stops at a trailing odd byte or right after the check word, whichever comes first.
  for (std::size_t i = 0; i + 1 < image.size() && i <= kChecksumWordOffset; i += 2) {
    sum += static_cast<std::uint32_t>((image[i] << 8) | image[i + 1]);
  }
  return static_cast<std::uint16_t>(sum);
}

bool imageCheckPasses(std::span<const std::uint8_t> image) {
  return image.size() >= kChecksumWordOffset + 2 && imageCheckSum(image) == 0;
}

bool imageIsBlank(std::span<const std::uint8_t> image) {
  return std::adjacent_find(image.begin(), image.end(), std::not_equal_to<>()) == image.end();
}

}  // namespace romlift::package
