#include "platform/win32/passthrough/cdrom_route.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace romlift::win32 {

namespace {

// The index of a device no table holds: its drive refuses every command.
constexpr std::uint8_t kNoDrive = 0xFF;

}  // namespace

CdromRoute::CdromRoute(DeviceIo& io) : io_(io) {
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    drives_[i].attach(*this, static_cast<std::uint8_t>(i));
  }
  absent_.attach(*this, kNoDrive);
  timeouts_.fill(kDefaultTimeout);
}

void CdromRoute::discover(DriveTable& drives) {
  if (!layer_) layer_ = std::make_unique<CdromLayer>(io_);
  driveCount_ = 0;
  timeouts_.fill(kDefaultTimeout);
  // The devices at LUN 0, in the order of their addresses.
  std::vector<std::pair<layer::DeviceAddress, std::size_t>> found;
  for (std::size_t device = 0; device < layer_->deviceCount(); ++device) {
    const std::optional<layer::DeviceAddress> address = layer_->address(device);
    if (address && address->lun == 0) found.emplace_back(*address, device);
  }
  std::sort(found.begin(), found.end());
  for (const auto& [address, device] : found) {
    const DriveInfo drive{address.hostAdapter, address.target};
    if (drives.chosen && (drives.chosen->hostAdapter != drive.hostAdapter ||
                          drives.chosen->target != drive.target)) {
      drives.notChosen.push_back(drive);
      continue;
    }
    if (drives.append(drive)) devices_[driveCount_++] = device;
  }
}

// The same device for an index before and after discovery: a caller may take it first.
Device& CdromRoute::device(std::uint8_t index) {
  return index < kDriveTableSize ? drives_[index] : absent_;
}

bool CdromRoute::setTimeout(std::uint8_t index, std::chrono::seconds timeout) {
  if (index >= driveCount_ || released_) return false;
  // None gives the drive the default again, as the ASPI library does.
  timeouts_[index] = timeout.count() > 0 ? timeout : kDefaultTimeout;
  return true;
}

std::string CdromRoute::takeAccessNotice() {
  return layer_ ? layer_->takeAccessNotice() : std::string();
}

std::vector<CdromPlace> CdromRoute::places() const {
  return layer_ ? layer_->places() : std::vector<CdromPlace>();
}

Outcome CdromRoute::execute(std::uint8_t index, const Command& command) {
  if (index >= driveCount_ || released_) return Outcome{};
  return layer_->send(devices_[index], command, timeouts_[index]);
}

}  // namespace romlift::win32
