// wnaspi32.dll: simulated drives behind the ASPI layer's two entry points, so that the
// program can be tried on a Windows machine without drives, and tested under Wine.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "drive/aspi.h"
#include "sim/dll/scenario_source.h"
#include "sim/sim_clock.h"
#include "sim/simulator.h"

namespace romlift::sim::dll {
namespace {

// The layer's one state: a process loads it once, and the entry points carry no context.
class Layer {
 public:
  Layer() {
    std::string error;
    if (auto scenario = chooseScenario(error)) {
      simulator_ = std::make_unique<Simulator>(std::move(*scenario), clock_);
      error = simulator_->setupProblem();
      if (!error.empty()) simulator_.reset();
    }
    // Without drives the program says it found none; the debug output says why. Never a box:
    // an unattended run would wait on it with nobody to answer.
    if (!simulator_) {
      const std::string text =
          "wnaspi32 simulator: the simulated drives could not be set up: " + error + "\n";
      OutputDebugStringA(text.c_str());
    }
  }

  std::uint32_t supportInfo() { return simulator_ ? simulator_->getSupportInfo() : 0; }

  std::uint32_t send(void* srb) {
    if (srb == nullptr) return aspi::SS_INVALID_SRB;
    if (!simulator_) {
      auto* header = static_cast<aspi::SRB_Header*>(srb);
      header->SRB_Status = aspi::SS_INVALID_HA;
      return header->SRB_Status;
    }
    return simulator_->sendCommand(srb);
  }

 private:
  WallClock clock_;
  std::unique_ptr<Simulator> simulator_;
};

Layer& layer() {
  static Layer instance;
  return instance;
}

}  // namespace
}  // namespace romlift::sim::dll

extern "C" {

std::uint32_t ROMLIFT_ASPI_CALL GetASPI32SupportInfo() {
  return romlift::sim::dll::layer().supportInfo();
}

std::uint32_t ROMLIFT_ASPI_CALL SendASPI32Command(void* srb) {
  return romlift::sim::dll::layer().send(srb);
}

}  // extern "C"
