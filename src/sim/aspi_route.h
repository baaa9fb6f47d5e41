// The two ASPI entry points as plain functions, the way a DLL exports them, routed to the
// simulator made active by an ActiveSimulator. A fresh simulator per test works: each
// activation lasts as long as its ActiveSimulator, and with none active the layer reports no
// adapter and refuses every request.
#pragma once

#include <cstdint>

#include "drive/aspi.h"
#include "sim/simulator.h"

namespace romlift::sim {

std::uint32_t ROMLIFT_ASPI_CALL routedGetASPI32SupportInfo();
std::uint32_t ROMLIFT_ASPI_CALL routedSendASPI32Command(void* srb);

class ActiveSimulator {
 public:
  explicit ActiveSimulator(Simulator& simulator);
  // Restores the simulator that was active before.
  ~ActiveSimulator();
  ActiveSimulator(const ActiveSimulator&) = delete;
  ActiveSimulator& operator=(const ActiveSimulator&) = delete;

 private:
  Simulator* previous_;
};

}  // namespace romlift::sim
