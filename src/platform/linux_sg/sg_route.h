// The drives of the SCSI generic layer as a route: each CD/DVD device the layer carries is a
// drive at its program address (each system host and channel an adapter, in ascending order,
// LUN 0 only), and each command goes to its node once (SgLayer::send) under the drive's time-out,
// with every fact of how it went: refused unsent, the kernel's statuses, the sense data and the
// bytes that really came back.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/route.h"
#include "platform/linux_sg/sg_layer.h"

namespace romlift::linux_sg {

class SgRoute final : public IndexedRoute {
 public:
  // A drive's commands run this long before the first setTimeout, as long as Linux gives an
  // SG_IO request by default.
  static constexpr std::chrono::seconds kDefaultTimeout{60};

  // `layer` is attached and outlives the route; `unusable` are the CD/DVD devices its attach
  // could not take.
  explicit SgRoute(SgLayer& layer, std::vector<UnusableDrive> unusable = {});

  void discover(DriveTable& drives) override;
  bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) override;
  void release() override { released_ = true; }
  std::vector<UnusableDrive> unusableDrives() const override { return unusable_; }
  // The nodes of the other devices are closed, unless a drive is held there.
  void keepOnly(const std::vector<DriveInfo>& needed) override;

 private:
  Outcome execute(std::uint8_t index, const Command& command) override;

  SgLayer& layer_;
  std::array<std::size_t, kDriveTableSize> devices_{};
  std::array<std::chrono::seconds, kDriveTableSize> timeouts_{};
  std::uint8_t driveCount_ = 0;
  std::atomic<bool> released_ = false;
  std::vector<UnusableDrive> unusable_;
};

}  // namespace romlift::linux_sg
