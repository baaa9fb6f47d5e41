// The built-in ASPI layer of the Windows program: GetASPI32SupportInfo and SendASPI32Command
// answered with IOCTL_SCSI_PASS_THROUGH_DIRECT on the CD-ROM class devices.
//
// Addresses: the host adapters are the system's SCSI ports that carry a CD-ROM device, numbered
// from 0 in the order of their port numbers. On each port the distinct (PathId, TargetId) pairs,
// in ascending order, are targets 0, 1, 2, ...; the LUN is the system's. Every adapter reports
// the largest target count of all ports, so the one count discovery scans reaches every drive.
//
// Time-outs: each address has its own, set with SC_GETSET_TIMEOUTS (half-seconds, rounded up
// to whole seconds for the system); before the first one the shared table's default.
//
// Requests complete before SendASPI32Command returns. A command the system could not deliver
// or that ran out of time is SS_ERR with a host status, never SS_COMP. A device that went away
// fails that command; a later one opens it again if it is back at the same SCSI address.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/aspi.h"
#include "platform/layer/entry_points.h"
#include "platform/layer/timeout_table.h"
#include "platform/win32/passthrough/cdrom_devices.h"
#include "platform/win32/passthrough/device_io.h"

namespace romlift::win32 {

// The longest time-out the system's pass-through takes.
inline constexpr std::uint32_t kMaxTimeoutSeconds = 108000;

class PassThroughLayer final : public layer::AspiLayer {
 public:
  explicit PassThroughLayer(DeviceIo& io);
  // Closes the devices, which also gives up their exclusive use.
  ~PassThroughLayer() override;
  PassThroughLayer(const PassThroughLayer&) = delete;
  PassThroughLayer& operator=(const PassThroughLayer&) = delete;

  // The devices are opened by the first call of either entry point.
  std::uint32_t supportInfo() override;
  std::uint32_t sendCommand(void* srb) override;

  // A text for the user naming each device Windows refused access to since the last call
  // (opening it, or a command to it), and what is needed; empty when there is none.
  std::string takeAccessNotice();

 private:
  struct Drive {
    CdromDevice device;
    layer::DeviceAddress address;  // its ASPI address
  };

  void openOnce();
  Drive* find(const layer::DeviceAddress& address);
  std::uint8_t hostAdapterInquiry(aspi::SRB_HAInquiry& srb) const;
  std::uint8_t deviceType(aspi::SRB_GDEVBlock& srb);
  std::uint8_t timeouts(aspi::SRB_GetSetTimeouts& srb);
  std::uint8_t execute(aspi::SRB_ExecSCSICmd& srb);
  std::uint8_t passThrough(Drive& drive, aspi::SRB_ExecSCSICmd& srb, DWORD direction);
  // Opens a device again after it went away; false while it is not back where it was.
  bool reopen(CdromDevice& device);
  void takeExclusiveUse(CdromDevice& device);
  void noteRefused(const std::string& path);

  DeviceIo& io_;
  std::mutex mutex_;  // one request at a time, whichever thread sends it
  bool opened_ = false;
  std::vector<Drive> drives_;
  std::uint8_t adapterCount_ = 0;
  std::uint8_t maxTargets_ = 0;
  layer::TimeoutTable timeouts_;
  std::vector<std::uint8_t> bounce_;  // data of a buffer the adapter cannot take where it is
  // The notice has its own lock: a box may ask for it while a long command runs.
  std::mutex noticeMutex_;
  std::vector<std::string> refused_;  // not yet told
  std::set<std::string> told_;
};

}  // namespace romlift::win32
