// Compressing firmware-like images, as the package tool does when it builds a package.
#include <benchmark/benchmark.h>

#include <vector>

#include "encoder/stream_encoder.h"
#include "synth/firmware_image.h"

namespace {

// Times encodeStream on a synthetic image of state.range(0) bytes, which is built once before the
// loop with seed 1.
void BM_EncodeFirmwareImage(benchmark::State& state) {
  const std::vector<std::uint8_t> image =
      romlift::synth::firmwareImage(static_cast<std::size_t>(state.range(0)), 1);
  std::size_t streamSize = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> stream = romlift::encoder::encodeStream(image);
    streamSize = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  // This is the compressed size over the original, taken from the last stream: for example,
  // 2'097'152 bytes encoded to 524'288 give 0.25.
  state.counters["ratio"] = static_cast<double>(streamSize) / static_cast<double>(image.size());
}
BENCHMARK(BM_EncodeFirmwareImage)->Arg(262'144)->Arg(2'097'152)->Unit(benchmark::kMillisecond);

}  // namespace
