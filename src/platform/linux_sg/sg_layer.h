// The built-in ASPI layer on Linux: the CD/DVD devices of the SCSI generic driver, each node
// opened read-write and exclusively, and every command written to its node and its answer read
// back (the sg version 3 interface, sg_exchange.h), so that nothing makes the kernel send it
// twice. Where the sg driver is not loaded, a check reaches the drives through their CD-ROM
// block nodes (/dev/srN) with SG_IO, the only way those take; an update does not, since it
// could not keep other programs off the drive there. A drive that changes is held for the run
// (drive_hold.h).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/layer/pass_through_layer.h"
#include "platform/linux_sg/drive_hold.h"
#include "platform/linux_sg/sg_calls.h"
#include "platform/linux_sg/sysfs_devices.h"
#include "platform/system.h"

namespace romlift::linux_sg {

// What the run does with the drives: only look (a check) or maybe update them.
enum class DriveUse { check, update };

class SgLayer : public layer::PassThroughLayer {
 public:
  // `calls` outlives the layer; `notices` takes what the user must read while the run goes on
  // (a drive refused or not given back). `emergency` keeps what gives held drives back should the
  // process die of a signal; null keeps nothing.
  SgLayer(SgCalls& calls, std::ostream& notices, ReleaseWrites* emergency = nullptr);
  ~SgLayer() override;
  SgLayer(const SgLayer&) = delete;
  SgLayer& operator=(const SgLayer&) = delete;

  // Lists the devices and opens the node of every CD/DVD device; those that open are the
  // layer's devices. Answers each CD/DVD device that cannot be used, with the line that says why
  // and what the user can do.
  std::vector<UnusableDrive> attach(DriveUse use);

  const std::vector<SgDevice>& devices() const { return devices_; }
  // Whether the node of a device is open now.
  bool isOpen(std::size_t device) const { return descriptors_[device] >= 0; }

  // Closes the nodes of the devices not at these ASPI addresses and not held; a command that
  // still comes for one opens its node again.
  void keepOnly(const std::vector<AspiDeviceAddress>& needed);
  // Gives every held drive back. Lines for the user about any that could not be.
  std::vector<std::string> releaseHolds();

 protected:
  layer::PassThroughOutcome execute(std::size_t device,
                                    const layer::PassThroughCommand& command) override;

 private:
  // Why a command that changes the drive is not sent, or none once the drive is held.
  std::optional<std::string> holdFor(std::size_t device);
  // Sends `request` to the device and waits for its answer: none once it is answered, otherwise
  // the host status that says why not.
  std::optional<std::uint8_t> send(std::size_t device, sg_io_hdr_t& request);
  void noteDeviceType(std::size_t device, const layer::PassThroughCommand& command,
                      std::size_t received);

  SgCalls& calls_;
  std::ostream& notices_;
  ReleaseWrites* emergency_;
  int openFlags_ = 0;
  std::vector<SgDevice> devices_;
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
