// Feeds arbitrary streams to the decoder: two expansions in a row on one decoder, with sizes
// and input lengths taken from the input, so that bad tables, counts past the alphabets, early
// ends and inputs past the area all occur. Wherever the format defines the result, it must be
// what a plain byte-at-a-time reading of the format gives.
#include <cstddef>
#include <cstdint>
#include <span>

#include "expansion_check.h"
#include "package/entry_lookup.h"
#include "reference_decoder.h"

namespace {

// Sizes stay below 16 KiB so that runs are quick; the tests cover sizes past decodedImage.
std::uint32_t takeSize(const std::uint8_t*& p) {
  const auto value = static_cast<std::uint32_t>(((p[0] & 0x3F) << 8) | p[1]);
  p += 2;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using romlift::package::EntryLookup;
  using romlift::package::testing::checkExpansions;
  using romlift::package::testing::ReferenceDecoder;

  // The first bytes of a fuzz input choose the sizes; the rest is the image area.
  constexpr std::size_t kParamBytes = 1 + 2 + 2 + 2;
  if (size < kParamBytes) return 0;
  const std::uint8_t* p = data;
  const std::uint8_t flags = *p++;
  const std::uint32_t origSizes[2] = {takeSize(p), takeSize(p)};
  std::uint32_t compSize = (std::uint32_t{p[0]} << 8) | p[1];
  p += 2;
  if ((flags & 1) != 0) compSize = 0xFFFF'FFFF;
  const std::span<const std::uint8_t> area(p, size - kParamBytes);

  EntryLookup lookup;
  lookup.entryCompSize = compSize;
  // Room for the largest expansion here, 16 KiB and the last match.
  ReferenceDecoder reference(0x8000);
  checkExpansions(area, lookup, origSizes, reference);
  return 0;
}
