// Expanding a 2 MiB firmware-like entry with the program's decoder, as the flash procedure
// does before it uploads a compressed package.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "encoder/stream_encoder.h"
#include "package/decoder.h"
#include "package/entry_lookup.h"
#include "package/layout.h"
#include "synth/firmware_image.h"

namespace {

using romlift::package::Decoder;
using romlift::package::EntryLookup;
using romlift::package::kImageAreaSize;

// Builds the input once, outside the timed loop: a synthetic image of kImageAreaSize bytes (seed
// 1), its encoded stream, and a zero-filled area of the same size with the stream copied to its
// start, so the entry begins at offset 0 and any read past the stream sees zeros.
void BM_ExpandFirmwareEntry(benchmark::State& state) {
  const std::vector<std::uint8_t> image = romlift::synth::firmwareImage(kImageAreaSize, 1);
  const std::vector<std::uint8_t> stream = romlift::encoder::encodeStream(image);
  std::vector<std::uint8_t> imageArea(kImageAreaSize, 0);
  std::copy(stream.begin(), stream.end(), imageArea.begin());

  // The decoder's complaints and progress steps go nowhere.
  romlift::package::SilentReport report;
  auto decoder = std::make_unique<Decoder>(report);
  EntryLookup lookup;
  for (auto _ : state) {
    // The lookup is set again on every iteration because an expansion moves entryInputPos forward
    // as it reads; without the reset, later iterations would start past the stream.
    lookup.entryInputPos = 0;
    lookup.entryCompSize = static_cast<std::uint32_t>(stream.size());
    lookup.entryOrigSize = static_cast<std::uint32_t>(image.size());
    decoder->expandPackageEntry(imageArea, lookup);
    // These calls keep the compiler from dropping an expansion whose result is otherwise unused.
    benchmark::DoNotOptimize(decoder->decodedImage().data());
    benchmark::ClobberMemory();
  }
  // Correctness is checked only once, after timing, on the last iteration's output; a mismatch
  // marks the run as failed.
  if (!std::equal(image.begin(), image.end(), decoder->decodedImage().begin())) {
    state.SkipWithError("the expansion differs from the image");
  }
  // Throughput counts decoded bytes, not stream bytes; stream_bytes records the compressed size
  // beside it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size()));
  state.counters["stream_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_ExpandFirmwareEntry)->Unit(benchmark::kMillisecond);

}  // namespace
