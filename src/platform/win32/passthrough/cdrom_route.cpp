/*
 * Maps the CD-ROM layer's devices onto drive-table indices. discover creates the layer on its
 * first call, orders the devices by program address and gives the next index to each one the table
 * takes, with a time-out per index. setTimeout and execute accept only indices below the count
 * found, and refuse every index after release.
 */
#include "platform/win32/passthrough/cdrom_route.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace romlift::win32 {

CdromRoute::CdromRoute(DeviceIo& io) : io_(io) {
  timeouts_.fill(kDefaultTimeout);
}

void CdromRoute::discover(DriveTable& drives) {
  if (!layer_) layer_ = std::make_unique<CdromLayer>(io_);
  // Each discovery starts over, so time-outs set before it go back to the default.
  driveCount_ = 0;
  timeouts_.fill(kDefaultTimeout);
  const auto found = layer::drivesInOrder(
      layer_->deviceCount(), [this](std::size_t device) { return layer_->address(device); });
  for (const auto& [address, device] : found) {
    // A device the table does not take gets no index; indices stay dense from zero.
    if (drives.take({address.hostAdapter, address.target})) devices_[driveCount_++] = device;
  }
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
  // A refused index gets a default-built Outcome and reaches no device.
  if (index >= driveCount_ || released_) return Outcome{};
  return layer_->send(devices_[index], command, timeouts_[index]);
}

}  // namespace romlift::win32
