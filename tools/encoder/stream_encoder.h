// Compresses bytes into the static-Huffman LZ stream that the package decoder expands: an
// optimal parse over a 4,096-byte dictionary, in blocks that each carry their own codes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace romlift::encoder {

// The stream for `input`. An empty input gives an empty stream. The stream carries no sizes
// of its own: the decoder needs input.size() from elsewhere (the package's entry header).
std::vector<std::uint8_t> encodeStream(std::span<const std::uint8_t> input);

}  // namespace romlift::encoder
