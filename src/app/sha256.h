// SHA-256 (FIPS 180-4) of a byte string, so a report names the exact package a program carries.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace romlift::app {

// 64 lower-case hex digits.
std::string sha256Hex(std::span<const std::uint8_t> data);

}  // namespace romlift::app
