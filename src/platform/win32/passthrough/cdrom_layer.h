// The built-in ASPI layer of the Windows program over the CD-ROM class devices: the shared
// pass-through layer answers the requests, this one sends each command with
// IOCTL_SCSI_PASS_THROUGH_DIRECT. A port and path that carry a drive are a host adapter; target
// and LUN are the system's.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/layer/pass_through_layer.h"
#include "platform/win32/passthrough/cdrom_devices.h"
#include "platform/win32/passthrough/device_io.h"

namespace romlift::win32 {

// The longest time-out the system's pass-through takes, in seconds.
inline constexpr std::uint32_t kMaxTimeoutSeconds = 108000;

// Where a carried device is: its path, the system's address and the ASPI address the layer
// gives it.
struct CdromPlace {
  std::string path;  // "\\.\CdRom0"
  layer::SystemAddress system;
  layer::PassThroughLayer::AspiAddress aspi;
};

class CdromLayer final : public layer::PassThroughLayer {
 public:
  // Opens every CD-ROM class device that will open; `io` outlives the layer.
  explicit CdromLayer(DeviceIo& io);
  // Closes the devices, which also gives up their exclusive use.
  ~CdromLayer() override;
  CdromLayer(const CdromLayer&) = delete;
  CdromLayer& operator=(const CdromLayer&) = delete;

  // A text for the user naming each device Windows refused access to since the last call
  // (opening it, or a command to it), and what is needed; empty when there is none.
  std::string takeAccessNotice();

  // Every carried device that has an ASPI address.
  std::vector<CdromPlace> places() const;

 protected:
  layer::PassThroughOutcome execute(std::size_t device,
                                    const layer::PassThroughCommand& command) override;

 private:
  // Opens a device again after it went away; false while it is not back where it was.
  bool reopen(CdromDevice& device);
  void takeExclusiveUse(CdromDevice& device);
  void noteRefused(const std::string& path);

  DeviceIo& io_;
  std::vector<CdromDevice> devices_;
  std::vector<std::uint8_t> bounce_;  // data of a buffer the adapter cannot take where it is
  // The notice has its own lock: a box may ask for it while a long command runs.
  std::mutex noticeMutex_;
  std::vector<std::string> refused_;  // not yet told
  std::set<std::string> told_;
};

}  // namespace romlift::win32
