// Long streams for the decoder. A few input bytes choose a firmware-like image (of 2 MiB, just
// under it, or small) that the encoder turns into a valid stream; the rest of the input damages
// it (bytes changed, the stream cut short or left without an end) and chooses how much is to be
// expanded, up to and past the end of decodedImage. So, unlike decoder_fuzzer, expansions run
// through whole images, valid or not, and reach the end of the 2 MiB buffer. Wherever the
// format defines the result, it must be what a plain byte-at-a-time reading of the format gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "encoder/stream_encoder.h"
#include "expansion_check.h"
#include "package/layout.h"
#include "reference_decoder.h"
#include "synth/firmware_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using romlift::package::kImageAreaSize;

constexpr std::size_t kImageSizes[] = {kImageAreaSize, kImageAreaSize - 1000, 0x10000};

// Encoding 2 MiB takes a while; each image is encoded once per run of the fuzzer.
const Bytes& streamFor(unsigned seed, unsigned sizeChoice) {
  static std::map<std::pair<unsigned, unsigned>, Bytes> streams;
  const auto key = std::make_pair(seed, sizeChoice);
  auto found = streams.find(key);
  if (found == streams.end()) {
    const Bytes image = romlift::synth::firmwareImage(kImageSizes[sizeChoice], seed);
    found = streams.emplace(key, romlift::encoder::encodeStream(image)).first;
  }
  return found->second;
}

std::uint32_t takeBe(const std::uint8_t*& p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | *p++;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using romlift::package::EntryLookup;
  using romlift::package::testing::checkExpansions;
  using romlift::package::testing::ReferenceDecoder;

  // choice (1): seed in bits 0-3, image size in bits 4-5, no stream end in bit 6, a second
  // expansion in bit 7; extra (2): how far past the image the expansion is asked to run; cut
  // (2): bytes taken off the stream's end; then (offset (3), xor (1)) changes to the stream.
  constexpr std::size_t kParamBytes = 1 + 2 + 2;
  if (size < kParamBytes) return 0;
  const std::uint8_t* p = data;
  const std::uint8_t choice = *p++;
  const unsigned sizeChoice = ((choice >> 4) & 3) % 3;
  const std::uint32_t extra = takeBe(p, 2);
  const std::uint32_t cut = takeBe(p, 2);

  Bytes stream = streamFor(choice & 0x0F, sizeChoice);
  for (; p + 4 <= data + size; p += 4) {
    const std::uint32_t offset = (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
    if (!stream.empty()) stream[offset % stream.size()] ^= p[3];
  }
  stream.resize(stream.size() - std::min<std::size_t>(cut, stream.size()));

  EntryLookup lookup;
  lookup.entryCompSize =
      (choice & 0x40) != 0 ? 0xFFFF'FFFF : static_cast<std::uint32_t>(stream.size());
  const std::uint32_t origSizes[2] = {static_cast<std::uint32_t>(kImageSizes[sizeChoice] + extra),
                                      (choice & 0x80) != 0 ? extra : 0};

  // The second expansion runs only when it is asked for something.
  const std::size_t expansions = origSizes[1] != 0 ? 2 : 1;
  ReferenceDecoder reference;
  checkExpansions(stream, lookup, std::span(origSizes).first(expansions), reference);
  return 0;
}
