/*
 * Maps the program's drive indices onto the devices of an SgLayer. discover asks the layer for its
 * devices in address order and keeps each one the drive table takes, and it resets every time-out
 * to the default. setTimeout and execute then work by drive index, and they refuse an index past
 * the count or any call after release.
 */
#include "platform/linux_sg/sg_route.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace romlift::linux_sg {

SgRoute::SgRoute(SgLayer& layer, std::vector<UnusableDrive> unusable)
    : layer_(layer), unusable_(std::move(unusable)) {
  timeouts_.fill(kDefaultTimeout);
}

void SgRoute::discover(DriveTable& drives) {
  driveCount_ = 0;
  timeouts_.fill(kDefaultTimeout);
  const auto found = layer::drivesInOrder(
      layer_.devices().size(), [this](std::size_t device) { return layer_.address(device); });
  for (const auto& [address, device] : found) {
    // Only a device the table takes gets a slot, so drive indices run from 0 with no gaps however
    // many devices are turned down.
    if (drives.take({address.hostAdapter, address.target})) devices_[driveCount_++] = device;
  }
}

bool SgRoute::setTimeout(std::uint8_t index, std::chrono::seconds timeout) {
  // A refused index or a released route leaves the stored time-outs as they were.
  if (index >= driveCount_ || released_) return false;
  // None gives the drive the default again, as the ASPI library does.
  timeouts_[index] = timeout.count() > 0 ? timeout : kDefaultTimeout;
  return true;
}

void SgRoute::keepOnly(const std::vector<DriveInfo>& needed) {
  std::vector<AspiDeviceAddress> addresses;
  for (const DriveInfo& drive : needed) addresses.push_back({drive.hostAdapter, drive.target, 0});
  layer_.keepOnly(addresses);
}

Outcome SgRoute::execute(std::uint8_t index, const Command& command) {
  if (index >= driveCount_ || released_) return Outcome{};
  return layer_.send(devices_[index], command, timeouts_[index]);
}

}  // namespace romlift::linux_sg
