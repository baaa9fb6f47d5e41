// Big-endian numbers as they stand in the record and in entry headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace romlift::package {

inline std::uint16_t readBe16(std::span<const std::uint8_t, 2> bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline std::uint32_t readBe32(std::span<const std::uint8_t, 4> bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace romlift::package
