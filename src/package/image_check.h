// The 16-bit check of an expanded image: the big-endian words at the even offsets 0 to
// 19FFFAh are added in 32-bit arithmetic and the low 16 bits of the sum must be 0; the word at
// 19FFFAh holds the balancing value.
#pragma once

#include <cstdint>
#include <span>

namespace romlift::package {

// Low 16 bits of the sum; an image shorter than 19FFFCh bytes is summed as far as it goes.
std::uint16_t imageCheckSum(std::span<const std::uint8_t> image);

// True when the image is long enough to carry the check word and the sum is 0.
bool imageCheckPasses(std::span<const std::uint8_t> image);

// True when the image holds no firmware: no bytes, or one byte value throughout. Such an image
// passes the 16-bit check when its byte is 00h or FFh, and would wipe the drive's firmware.
bool imageIsBlank(std::span<const std::uint8_t> image);

}  // namespace romlift::package
