// Wraps a stream as the one member of an LZH archive, method "-lh4-" (the same stream
// format), so that an independent extractor can check what the encoder writes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace romlift::encoder {

// The CRC-16 that LZH archives keep of a member's original bytes (polynomial 8005h,
// reflected, initial value 0).
std::uint16_t lzhCrc16(std::span<const std::uint8_t> bytes);

// An archive with one member named `name` (at most 200 characters) whose original bytes are
// `original` and whose compressed data is `stream`: a level-0 header, the data, and the
// closing zero byte.
std::vector<std::uint8_t> lzhArchive(std::string_view name, std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> stream);

}  // namespace romlift::encoder
