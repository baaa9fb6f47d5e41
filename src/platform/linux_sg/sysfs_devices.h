// The SCSI devices the kernel lists in sysfs: each /sys/class/scsi_generic/sgN (or, where the sg
// driver is not loaded, each CD-ROM block device /sys/class/block/srN) with its device's address
// (the name host:channel:target:lun its "device" link points to), peripheral type,
// identification, the driver bound to it and the block device that driver made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/layer/adapter_numbering.h"
#include "platform/linux_sg/sg_calls.h"

namespace romlift::linux_sg {

inline constexpr const char* kScsiGenericClass = "/sys/class/scsi_generic";
inline constexpr const char* kBlockClass = "/sys/class/block";
// A sysfs attribute is at most a page; nothing longer is read.
inline constexpr std::size_t kAttributeLimit = 4096;

struct SgDevice {
  std::string node;  // "/dev/sg1", or "/dev/sr0" for a device reached through its block node
  layer::SystemAddress address;
  std::uint8_t type = 0;
  std::string vendor, model, revision;  // as sysfs gives them, trailing blanks removed
  std::string driver;                   // the driver bound to the SCSI device ("sr"), or empty
  std::string blockName;                // the block device that driver made ("sr0"), or empty
  std::string blockNumber;              // its "major:minor" ("11:0"), or empty

  // "KTV DVDRW JJX-573 1.01 (/dev/sg1, SCSI 2:0:0:0)", for messages; a device's bytes are
  // escaped, so they never reach a terminal as control sequences.
  std::string description() const;
  // "2:0:0:0"
  std::string addressText() const;
};

// "2:0:3:0" -> {2, 0, 3, 0}; empty for anything else.
std::optional<layer::SystemAddress> parseScsiAddress(const std::string& name);

// Every SCSI generic device sysfs describes completely, ordered by address.
std::vector<SgDevice> listSgDevices(SgCalls& calls);
// Every SCSI CD-ROM block device (srN) sysfs describes completely, ordered by address; each
// device's node is its block node.
std::vector<SgDevice> listCdromBlockDevices(SgCalls& calls);

}  // namespace romlift::linux_sg
