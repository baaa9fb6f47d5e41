// How the outcome of an SG_IO request reads as an ASPI host adapter status.
#pragma once

#include <cstdint>

namespace romlift::linux_sg {

// The ioctl itself failed with `error` (errno): the command was not delivered or not finished.
std::uint8_t hostStatusOfError(int error);
// The ioctl returned: the kernel's host and driver status and the device's status byte.
// HASTAT_OK when the command reached the device and ended with the status byte it gave.
std::uint8_t hostStatusOf(std::uint16_t hostStatus, std::uint16_t driverStatus,
                          std::uint8_t scsiStatus);

}  // namespace romlift::linux_sg
