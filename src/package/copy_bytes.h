// The byte copy that prepares upload blocks and reply texts.
#pragma once

#include <cstdint>
#include <span>

namespace romlift {

// Copies `count` bytes of `source` from `offset` on to the start of `destination` and stores a
// zero byte at destination position `count`. Copies nothing and answers false when the source
// range lies outside `source` or `destination` cannot hold `count` + 1 bytes.
bool copyBytes(std::span<const std::uint8_t> source, std::uint32_t offset, std::uint32_t count,
               std::span<std::uint8_t> destination);

}  // namespace romlift
