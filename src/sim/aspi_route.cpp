#include "sim/aspi_route.h"

#include <atomic>

namespace romlift::sim {

namespace {

// The one piece of process state of the simulator: plain C entry points carry no context, so
// they find their simulator here. Worker threads call them too, hence atomic.
std::atomic<Simulator*> activeSimulator{nullptr};

}  // namespace

std::uint32_t ROMLIFT_ASPI_CALL routedGetASPI32SupportInfo() {
  Simulator* simulator = activeSimulator.load();
  return simulator != nullptr ? simulator->getSupportInfo() : 0;
}

std::uint32_t ROMLIFT_ASPI_CALL routedSendASPI32Command(void* srb) {
  Simulator* simulator = activeSimulator.load();
  if (simulator != nullptr) return simulator->sendCommand(srb);
  if (srb != nullptr) static_cast<aspi::SRB_Header*>(srb)->SRB_Status = aspi::SS_INVALID_HA;
  return aspi::SS_INVALID_HA;
}

ActiveSimulator::ActiveSimulator(Simulator& simulator)
    : previous_(activeSimulator.exchange(&simulator)) {}

ActiveSimulator::~ActiveSimulator() {
  activeSimulator.store(previous_);
}

}  // namespace romlift::sim
