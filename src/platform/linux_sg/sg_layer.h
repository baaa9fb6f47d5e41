// The Linux pass-through: the CD/DVD devices of the SCSI generic driver, each node
// opened read-write and exclusively, and every command written to its node and its answer read
// back (the sg version 3 interface, sg_exchange.h), so that nothing makes the kernel send it
// twice. Where the sg driver is not loaded, a check reaches the drives through their CD-ROM
// block nodes (/dev/srN) with SG_IO, the only way those take; an update does not, since it
// could not keep other programs off the drive there. A drive that changes is held for the run
// (drive_hold.h).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "drive/device.h"
#include "platform/layer/adapter_numbering.h"
#include "platform/linux_sg/drive_hold.h"
#include "platform/linux_sg/sg_calls.h"
#include "platform/linux_sg/sysfs_devices.h"
#include "seams/system.h"

namespace romlift::linux_sg {

// What the run does with the drives: only look (a check) or maybe update them.
enum class DriveUse { check, update };

class SgLayer {
 public:
  // `calls` outlives the layer; `notices` takes what the user must read while the run goes on
  // (a drive refused or not given back). `emergency` keeps what gives held drives back should the
  // process die of a signal; null keeps nothing.
  SgLayer(SgCalls& calls, std::ostream& notices, ReleaseWrites* emergency = nullptr);
  ~SgLayer();
  SgLayer(const SgLayer&) = delete;
  SgLayer& operator=(const SgLayer&) = delete;

  // Lists the devices and opens the node of every CD/DVD device; those that open are the
  // layer's devices. Answers each CD/DVD device that cannot be used, with the line that says why
  // and what the user can do.
  std::vector<UnusableDrive> attach(DriveUse use);

  const std::vector<SgDevice>& devices() const { return devices_; }
  // The program's address of a device (adapter_numbering.h); none when it has none.
  std::optional<layer::DeviceAddress> address(std::size_t device) const;
  // Whether the node of a device is open now.
  bool isOpen(std::size_t device) const { return descriptors_[device] >= 0; }

  // Closes the nodes of the devices not at these addresses and not held; a command that still
  // comes for one opens its node again.
  void keepOnly(const std::vector<AspiDeviceAddress>& needed);
  // Gives every held drive back. Lines for the user about any that could not be.
  std::vector<std::string> releaseHolds();

  // Sends `command` to `device` once, under `timeout`, and waits for it to end. Not sent
  // (`sent` false): a command that changes a drive not held for it, a vendor command or a change
  // to a device that is no CD/DVD drive, anything to a device that may still hold an unanswered
  // command, and a command the kernel did not take. Otherwise the outcome as the kernel gave it:
  // the host status (ASPI's values), the status byte, the sense data as far as it fits, and for
  // a command that reads the bytes that really came (its length less the kernel's residue).
  Outcome send(std::size_t device, const Command& command, std::chrono::milliseconds timeout);

 private:
  // Why a command that changes the drive is not sent, or none once the drive is held.
  std::optional<std::string> holdFor(std::size_t device);
  // Hands `request` to the kernel and waits for its answer into `request`.
  enum class Exchanged { answered, notTaken, failed };
  Exchanged exchangeWith(std::size_t device, sg_io_hdr_t& request, std::uint8_t& hostStatus);
  void noteDeviceType(std::size_t device, const Command& command, std::size_t received);

  SgCalls& calls_;
  std::ostream& notices_;
  ReleaseWrites* emergency_;
  int openFlags_ = 0;
  std::vector<SgDevice> devices_;
  layer::AdapterNumbering numbering_;
  std::vector<int> descriptors_;
  std::vector<std::unique_ptr<DriveHold>> holds_;
  std::vector<std::optional<std::string>> refusals_;  // why changes to a device are refused
  // Devices a command may still be in, its answer not read: they get nothing more.
  std::vector<bool> unanswered_;
  int lastPackId_ = 0;
};

// Why a node did not open, as the user reads it.
std::string openFailureMessage(const SgDevice& device, int error);

}  // namespace romlift::linux_sg
