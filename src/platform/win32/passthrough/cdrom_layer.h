// The Windows pass-through: the CD-ROM class devices (\\.\CdRomN), each opened for pass-through,
// numbered as every pass-through numbers its drives (a port and path that carry a drive are a
// host adapter; target and LUN are the system's), and each command sent with
// IOCTL_SCSI_PASS_THROUGH_DIRECT once, with every fact of how it went.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/device.h"
#include "platform/layer/adapter_numbering.h"
#include "platform/win32/passthrough/cdrom_devices.h"
#include "platform/win32/passthrough/device_io.h"

namespace romlift::win32 {

// The longest time-out the system's pass-through takes, in seconds.
inline constexpr std::uint32_t kMaxTimeoutSeconds = 108000;

// Where a carried device is: its path, the system's address and the program's address of it.
struct CdromPlace {
  std::string path;  // "\\.\CdRom0"
  layer::SystemAddress system;
  layer::DeviceAddress address;
};

class CdromLayer {
 public:
  // Opens every CD-ROM class device that will open; `io` outlives the layer.
  explicit CdromLayer(DeviceIo& io);
  // Closes the devices, which also gives up their exclusive use.
  ~CdromLayer();
  CdromLayer(const CdromLayer&) = delete;
  CdromLayer& operator=(const CdromLayer&) = delete;

  // The devices that opened, in the order of their numbers.
  std::size_t deviceCount() const { return devices_.size(); }
  // The program's address of a device; none when it has none.
  std::optional<layer::DeviceAddress> address(std::size_t device) const;
  // Every carried device that has an address.
  std::vector<CdromPlace> places() const;

  // A text for the user naming each device Windows refused access to since the last call
  // (opening it, or a command to it), and what is needed; empty when there is none.
  std::string takeAccessNotice();

  // Sends `command` to `device` once, under `timeout` (at least a second, at most what the
  // system takes), and waits for it to end. Not sent (`sent` false): a device the layer does not
  // carry, more data than one command moves, and a device that went away and is not back where
  // it was. Otherwise the outcome as the system gave it: the host status (ASPI's values), the
  // status byte, the sense data, and for a command that reads the bytes that really came.
  Outcome send(std::size_t device, const Command& command, std::chrono::seconds timeout);

 private:
  // Opens a device again after it went away; false while it is not back where it was.
  bool reopen(CdromDevice& device);
  void takeExclusiveUse(CdromDevice& device);
  void noteRefused(const std::string& path);

  DeviceIo& io_;
  std::vector<CdromDevice> devices_;
  layer::AdapterNumbering numbering_;
  std::vector<std::uint8_t> bounce_;  // data of a buffer the adapter cannot take where it is
  // The notice has its own lock: a box may ask for it while a long command runs.
  std::mutex noticeMutex_;
  std::vector<std::string> refused_;  // not yet told
  std::set<std::string> told_;
};

}  // namespace romlift::win32
