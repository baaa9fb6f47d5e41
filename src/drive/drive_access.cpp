#include "drive/drive_access.h"

#include <algorithm>

#include "scsi/codes.h"

namespace romlift {

namespace {

// A drive index no table reaches: its device refuses every command.
constexpr std::uint8_t kNoDrive = 0xFF;

}  // namespace

DriveAccess::Front::Front(DriveAccess& access, std::uint8_t drive, Device& routed)
    : access_(access),
      drive_(drive),
      synchronous_(routed, drive, access.watch_, access.record_),
      longWait_(routed, access.system_, access.watch_) {}

DriveAccess::DriveAccess(System& system, Route& route, const DriveTable& drives,
                         CommandWatch& watch)
    : system_(system), route_(route), table_(drives), watch_(watch) {
  for (std::size_t i = 0; i < kDriveTableSize; ++i) {
    const auto drive = static_cast<std::uint8_t>(i);
    fronts_.push_back(std::make_unique<Front>(*this, drive, route_.device(drive)));
  }
  fronts_.push_back(std::make_unique<Front>(*this, kNoDrive, route_.device(kNoDrive)));
}

Device& DriveAccess::device(std::uint8_t index) {
  return index < kDriveTableSize ? *fronts_[index] : *fronts_.back();
}

void DriveAccess::setTimeoutFor(std::uint8_t drive, Command& command) {
  bool sets = command.longWait || command.cdb[0] == scsi::kWriteBuffer;
  if (!command.longWait && firstCommand_) {
    // Even a WRITE BUFFER that came first would run under the first command's time-out.
    firstCommand_ = false;
    command.timeout = kFirstCommandTimeout;
    sets = true;
  }
  if (sets && !route_.setTimeout(drive, command.timeout)) watch_.timeoutNotSet();
}

Outcome DriveAccess::execute(Front& front, const Command& command) {
  // Commands no route may see: a drive outside the table (a route would address whatever
  // device sits at its first address), or more data than one command moves.
  if (front.drive_ >= table_.driveCount || command.data.size() > kMaxTransferLength) {
    return Outcome{};
  }
  // What a command reads starts from zeros: a drive that sends less leaves zeros, which no
  // answer takes for data.
  if (command.direction == Direction::in) {
    std::fill(command.data.begin(), command.data.end(), std::uint8_t{0});
  }
  if (command.changesDrive()) watch_.changeStarting(front.drive_);
  Command timed = command;
  setTimeoutFor(front.drive_, timed);
  const Outcome outcome =
      timed.longWait ? front.longWait_.execute(timed) : front.synchronous_.execute(timed);
  if (outcome.sent) lastCommandSense_ = outcome.sense;
  return outcome;
}

}  // namespace romlift
