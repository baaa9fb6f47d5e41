// The CD-ROM class devices as a route: each one at LUN 0 is a drive at its program address (each
// port and path an adapter, in ascending order), and each command goes to its device once
// (CdromLayer::send) under the drive's time-out, with every fact of how it went. The devices are
// opened by the first discovery, so a run that reaches its drives through an ASPI library, or the
// library alone, never opens them.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drive/route.h"
#include "platform/win32/passthrough/cdrom_layer.h"
#include "platform/win32/passthrough/device_io.h"

namespace romlift::win32 {

class CdromRoute final : public IndexedRoute {
 public:
  // A drive's commands run this long before the first setTimeout, as long as every pass-through
  // of the program gives them.
  static constexpr std::chrono::seconds kDefaultTimeout{60};

  // `io` outlives the route.
  explicit CdromRoute(DeviceIo& io);

  // Opens the devices the first time; a later discovery finds the same devices again.
  void discover(DriveTable& drives) override;
  bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) override;
  void release() override { released_ = true; }

  // What the devices have to tell the user (CdromLayer::takeAccessNotice); empty before the
  // first discovery.
  std::string takeAccessNotice();
  // Where the devices are (CdromLayer::places); none before the first discovery.
  std::vector<CdromPlace> places() const;

 private:
  Outcome execute(std::uint8_t index, const Command& command) override;

  DeviceIo& io_;
  std::unique_ptr<CdromLayer> layer_;
  std::array<std::size_t, kDriveTableSize> devices_{};
  std::array<std::chrono::seconds, kDriveTableSize> timeouts_{};
  std::uint8_t driveCount_ = 0;
  std::atomic<bool> released_ = false;
};

}  // namespace romlift::win32
