// A whole family D update against a layer that, like a real one, completes each request later
// on its own thread, on the wall clock with drive latencies of a real drive's order. While the
// drive works the program should sleep, and it should send the next command soon after the
// layer has completed the last one. Counters:
// - cpu_share_pct: the process's CPU time as a share of one core over the update's wall time,
//   the simulated layer's threads (one per request) included (goal: at most 2 %);
// - program_thread_share_pct: the same for the thread that runs the program and waits;
// - time_ratio: the update's wall time over the layer's own time for its commands, each
//   command's time from its arrival to its completion, summed (goal: at most 1.10). The
//   simulated layer's own cost of starting a thread per request counts against the program,
//   so the figure errs on the high side.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "package/embedded/embedded_package.h"
#include "platform/posix/posix_system.h"
#include "programs/console/console_window.h"
#include "sim/scenario.h"
#include "sim/sim_system.h"

namespace {

using namespace romlift;

// The drive of the built-in package: short commands take `commandMs`, each 8 KiB WRITE BUFFER
// that downloads and saves a block `writeMs`, and the programming command half a second.
std::string scenarioJson(int commandMs, int writeMs) {
  return R"({
  "virtualTime": false, "completion": "later",
  "adapters": [{ "devices": [{
    "target": 0, "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
    "familyChar": "1", "vendorQuery": true, "vendorProbe": true, "block7Triple": "12ED34CB56A9",
    "commandMs": )" +
         std::to_string(commandMs) + R"(, "programMs": 500, "unitAttentions": 2,
    "revisionAfterFlash": "1.02",
    "faults": [{ "cdb": "3B05", "count": -1, "ms": )" +
         std::to_string(writeMs) + R"( }] }] }]
})";
}

// Administrator question, Update, restart question.
constexpr const char* kAnswers = "y\nu\ny\n";
constexpr int kExitRestartRequested = 3010;

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void runUpdates(benchmark::State& state, const std::string& scenarioText) {
  std::ostream discard(nullptr);
  double cpu = 0;
  double threadCpu = 0;
  double wall = 0;
  double layerMs = 0;
  for (auto _ : state) {
    std::string error;
    auto scenario = sim::parseScenario(scenarioText, error);
    if (!scenario) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::istringstream answers(kAnswers);
    posix::ConsoleWindow window(answers, discard, false, false);
    posix::PosixSystem host(discard);
    sim::SimSystem system(host, std::move(*scenario));
    const auto embedded = package::embeddedPackage();
    std::vector<std::uint8_t> package(embedded.begin(), embedded.end());

    const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto wallStart = std::chrono::steady_clock::now();
    const int exitCode = runProgram(system, window, package, {"romlift"});
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - wallStart;
    threadCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
    cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    wall += elapsed.count();
    layerMs += static_cast<double>(system.simulator().execBusyMs());
    state.SetIterationTime(elapsed.count());
    if (exitCode != kExitRestartRequested) {
      state.SkipWithError(("the update ended with " + std::to_string(exitCode)).c_str());
      return;
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["cpu_share_pct"] = 100 * cpu / wall;
  state.counters["program_thread_share_pct"] = 100 * threadCpu / wall;
  state.counters["cpu_ms"] = 1000 * cpu / runs;
  state.counters["layer_s"] = layerMs / 1000 / runs;
  state.counters["time_ratio"] = wall * 1000 / layerMs;
}

// Short commands of 2 ms and block writes of 12 ms, as a quick drive answers.
void BM_FamilyDUpdateCpuShare(benchmark::State& state) {
  runUpdates(state, scenarioJson(2, 12));
}
BENCHMARK(BM_FamilyDUpdateCpuShare)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Every command 20 ms, as an asynchronous layer over a slower drive answers: the time lost
// between a command's completion and the next command adds up over the update's few hundred.
void BM_FamilyDUpdate20MsCommands(benchmark::State& state) {
  runUpdates(state, scenarioJson(20, 20));
}
BENCHMARK(BM_FamilyDUpdate20MsCommands)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
