/*
 * Runs the program's decoder over an encoded stream the way a flash entry is read. The stream is
 * copied to the start of a zeroed image area and described as an entry at input position 0 with
 * its compressed and original sizes. The decoder is then run, and the first origSize output bytes,
 * its text output and the counters it leaves behind are collected.
 */
#include "product_decoder.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "package/decoder.h"
#include "package/entry_lookup.h"
#include "package/layout.h"

namespace romlift::encoder::testing {

Expansion expandWithProductDecoder(std::span<const std::uint8_t> stream, std::size_t origSize) {
  // Precondition: stream.size() must not exceed kImageAreaSize, since the copy writes into this
  // fixed-size area.
  std::vector<std::uint8_t> imageArea(package::kImageAreaSize, 0);
  std::copy(stream.begin(), stream.end(), imageArea.begin());
  package::EntryLookup lookup;
  lookup.entryInputPos = 0;
  lookup.entryCompSize = static_cast<std::uint32_t>(stream.size());
  lookup.entryOrigSize = static_cast<std::uint32_t>(origSize);

  std::ostringstream out;
  std::ostringstream dots;
  // The decoder keeps a 2 MiB image and its tables: keep it off the stack.
  package::StreamReport report{out, dots};
  auto decoder = std::make_unique<package::Decoder>(report);
  decoder->expandPackageEntry(imageArea, lookup);

  Expansion result;
  const auto image = decoder->decodedImage();
  // Precondition: origSize must not exceed the size of the decoded image.
  result.bytes.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(origSize));
  result.complaints = out.str();
  result.blockCodesLeft = decoder->blockCodesLeft();
  // This is read back from the entry after the call, so it is what the decoder left in it. A round
  // trip expects 0.
  result.compressedBytesLeft = lookup.entryCompSize;
  return result;
}

}  // namespace romlift::encoder::testing
