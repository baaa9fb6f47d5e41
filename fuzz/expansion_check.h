// What both decoder fuzzers check of a run of expansions on one decoder: the input only moves
// forward, by what was read, never past the area; and while the format defines the result, the
// image, the texts, the codes left in the block and the input counters are what the reference
// decoder, a plain byte-at-a-time reading of the format, gives. Aborts on the first difference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>

#include "package/decoder.h"
#include "reference_decoder.h"

namespace romlift::package::testing {

// One expansion of `area` for each size of `origSizes`, in order, both decoders starting from
// `start`.
inline void checkExpansions(std::span<const std::uint8_t> area, const EntryLookup& start,
                            std::span<const std::uint32_t> origSizes, ReferenceDecoder& reference) {
  std::ostringstream out;
  std::ostringstream dots;
  StreamReport report(out, dots);
  Decoder decoder(report);
  EntryLookup lookup = start;
  EntryLookup plain = start;
  bool comparable = true;

  for (const std::uint32_t origSize : origSizes) {
    const std::uint64_t before = std::uint64_t{lookup.entryInputPos} + lookup.entryCompSize;
    lookup.entryOrigSize = origSize;
    out.str("");
    dots.str("");
    decoder.expandPackageEntry(area, lookup);
    if (std::uint64_t{lookup.entryInputPos} + lookup.entryCompSize != before) std::abort();
    if (lookup.entryInputPos > area.size()) std::abort();

    if (!comparable) continue;
    plain.entryOrigSize = origSize;
    reference.expand(area, plain);
    if (reference.undefined) {
      comparable = false;
      continue;
    }
    // The last match may run up to 256 bytes past the entry's size.
    const auto image = decoder.decodedImage();
    const std::size_t produced = std::min<std::size_t>(std::size_t{origSize} + 256, image.size());
    if (!std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(produced),
                    reference.decodedImage.begin()) ||
        dots.str() != reference.dots || out.str() != reference.out ||
        decoder.blockCodesLeft() != reference.blockCodesLeft ||
        lookup.entryInputPos != plain.entryInputPos ||
        lookup.entryCompSize != plain.entryCompSize) {
      std::abort();
    }
  }
}

}  // namespace romlift::package::testing
