#include "sim/sim_route.h"

namespace romlift::sim {

namespace {

// The index of a drive no table holds: it refuses every command.
constexpr std::uint8_t kNoDrive = 0xFF;

}  // namespace

SimRoute::SimRoute(Simulator& simulator) : simulator_(simulator) {
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    drives_[i].attach(*this, static_cast<std::uint8_t>(i));
  }
  absent_.attach(*this, kNoDrive);
}

void SimRoute::discover(DriveTable& drives) {
  driveCount_ = 0;
  for (const DriveInfo& drive : simulator_.cdDvdDrives()) {
    if (drives.chosen && (drives.chosen->hostAdapter != drive.hostAdapter ||
                          drives.chosen->target != drive.target)) {
      drives.notChosen.push_back(drive);
      continue;
    }
    if (drives.append(drive)) addresses_[driveCount_++] = drive;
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
