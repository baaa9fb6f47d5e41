/*
 * Hands the route's commands to the simulator: discover() numbers the simulator's CD/DVD drives
 * that the table takes, and setTimeout() and execute() turn an index back into that drive's
 * address, refusing indexes past the count or any call after release().
 */
#include "sim/sim_route.h"

namespace romlift::sim {

SimRoute::SimRoute(Simulator& simulator) : simulator_(simulator) {}

void SimRoute::discover(DriveTable& drives) {
  driveCount_ = 0;
  for (const DriveInfo& drive : simulator_.cdDvdDrives()) {
    // Only drives the table took get an index, so a refused drive leaves no gap in the numbering.
    if (drives.take(drive)) addresses_[driveCount_++] = drive;
  }
}

bool SimRoute::setTimeout(std::uint8_t index, std::chrono::seconds timeout) {
  if (index >= driveCount_ || released_) return false;
  return simulator_.setTimeout(addresses_[index], timeout);
}

Outcome SimRoute::execute(std::uint8_t index, const Command& command) {
  if (index >= driveCount_ || released_) return Outcome{};
  return simulator_.command(addresses_[index], command);
}

}  // namespace romlift::sim
