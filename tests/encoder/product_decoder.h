// Expands a stream with the program's own decoder, the way the flash procedure does: the
// stream stands in an image area and the entry's sizes say how much to read and produce.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace romlift::encoder::testing {

struct Expansion {
  std::vector<std::uint8_t> bytes;  // the first origSize bytes of decodedImage
  std::string complaints;           // what the decoder wrote to its output stream
  std::uint16_t blockCodesLeft = 0;
  std::uint32_t compressedBytesLeft = 0;  // of the stream, after the expansion
};

Expansion expandWithProductDecoder(std::span<const std::uint8_t> stream, std::size_t origSize);

}  // namespace romlift::encoder::testing
