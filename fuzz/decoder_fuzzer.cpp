// Feeds arbitrary streams to the decoder: two expansions in a row on one decoder, with sizes
// and input lengths taken from the input, so that bad tables, counts past the alphabets, early
// ends and inputs past the area all occur.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "null_stream.h"
#include "package/decoder.h"

namespace {

// The first bytes of a fuzz input choose the sizes; the rest is the image area.
struct Params {
  std::uint32_t origSize[2];
  std::uint32_t compSize;
};

// Sizes stay below 16 KiB so that runs are quick; the tests cover sizes past decodedImage.
std::uint32_t takeSize(const std::uint8_t*& p) {
  const auto value = static_cast<std::uint32_t>(((p[0] & 0x3F) << 8) | p[1]);
  p += 2;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kParamBytes = 1 + 2 + 2 + 2;
  if (size < kParamBytes) return 0;
  const std::uint8_t* p = data;
  const std::uint8_t flags = *p++;
  Params params{};
  params.origSize[0] = takeSize(p);
  params.origSize[1] = takeSize(p);
  params.compSize = (std::uint32_t{p[0]} << 8) | p[1];
  p += 2;
  if ((flags & 1) != 0) params.compSize = 0xFFFF'FFFF;

  const std::span<const std::uint8_t> area(p, size - kParamBytes);
  romlift::fuzz::NullStream out;
  romlift::fuzz::NullStream err;
  romlift::package::Decoder decoder(out, err);
  romlift::package::EntryLookup lookup;
  lookup.entryCompSize = params.compSize;

  for (const std::uint32_t origSize : params.origSize) {
    const std::uint64_t before = std::uint64_t{lookup.entryInputPos} + lookup.entryCompSize;
    lookup.entryOrigSize = origSize;
    decoder.expandPackageEntry(area, lookup);
    // The input only moves forward, by what was read from the area.
    if (std::uint64_t{lookup.entryInputPos} + lookup.entryCompSize != before) std::abort();
    if (lookup.entryInputPos > area.size()) std::abort();
  }
  return 0;
}
