// The simulated drives as a route of their own: the scenario's CD/DVD devices at LUN 0, in the
// order of their addresses, each command handed to its drive as it is and answered with every
// fact. What an ASPI library adds (its support information, host adapter inquiries, per-target
// time-out requests, requests that end later) is the simulator's ASPI face, which the ASPI
// route's own tests and the demonstration library reach.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "drive/route.h"
#include "sim/simulator.h"

namespace romlift::sim {

class SimRoute final : public IndexedRoute {
 public:
  // A drive whose time-out was never set: the simulator's own, long but finite.
  static constexpr std::chrono::seconds kDefaultTimeout{600};

  // `simulator` outlives the route.
  explicit SimRoute(Simulator& simulator);

  void discover(DriveTable& drives) override;
  bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) override;
  void release() override { released_ = true; }

 private:
  Outcome execute(std::uint8_t index, const Command& command) override;

  Simulator& simulator_;
  std::array<DriveInfo, kDriveTableSize> addresses_{};
  std::uint8_t driveCount_ = 0;
  std::atomic<bool> released_ = false;
};

}  // namespace romlift::sim
