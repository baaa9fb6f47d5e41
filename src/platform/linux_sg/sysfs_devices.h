// The SCSI generic devices the kernel lists in sysfs: each /sys/class/scsi_generic/sgN with
// its device's address (the name host:channel:target:lun its "device" link points to),
// peripheral type and identification.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/layer/pass_through_layer.h"
#include "platform/linux_sg/sg_calls.h"

namespace romlift::linux_sg {

inline constexpr const char* kScsiGenericClass = "/sys/class/scsi_generic";

struct SgDevice {
  std::string node;  // "/dev/sg1"
  layer::SystemAddress address;
  std::uint8_t type = 0;
  std::string vendor, model, revision;  // as sysfs gives them, trailing blanks removed

  // "KTV DVDRW JJX-573 1.01 (/dev/sg1, SCSI 2:0:0:0)", for messages.
  std::string description() const;
};

// "2:0:3:0" -> {2, 0, 3, 0}; empty for anything else.
std::optional<layer::SystemAddress> parseScsiAddress(const std::string& name);

// Every device sysfs describes completely, ordered by address.
std::vector<SgDevice> listSgDevices(SgCalls& calls);

}  // namespace romlift::linux_sg
