// Whether a compressed package's entries expand whole: a stream cut short reads on as zero bits
// and "expands" into an image whose end is zeros, which may still pass the 16-bit check. Such a
// package is refused before any drive is touched.
#pragma once

#include <cstdint>
#include <span>

namespace romlift::package {

// True when every entry the program can select (the first, and the second where one follows
// it, each starting with the package tag and lying wholly in the area) expands to exactly its
// original size from the bits its stream holds.
bool entriesExpandWhole(std::span<const std::uint8_t> imageArea);

}  // namespace romlift::package
