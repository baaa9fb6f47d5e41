#include "platform/linux_sg/sg_outcome.h"

#include <cerrno>

#include "drive/aspi.h"

namespace romlift::linux_sg {

namespace {

// The kernel's host byte (DID_*) and driver byte (DRIVER_*) values that SG_IO reports.
constexpr std::uint16_t kDidOk = 0x00;
constexpr std::uint16_t kDidNoConnect = 0x01;
constexpr std::uint16_t kDidBusBusy = 0x02;
constexpr std::uint16_t kDidTimeOut = 0x03;
constexpr std::uint16_t kDidBadTarget = 0x04;
constexpr std::uint16_t kDidAbort = 0x05;
constexpr std::uint16_t kDidParity = 0x06;
constexpr std::uint16_t kDidReset = 0x08;
constexpr std::uint16_t kDriverTimeout = 0x06;
constexpr std::uint16_t kDriverSense = 0x08;

}  // namespace

std::uint8_t hostStatusOfError(int error) {
  return error == ETIMEDOUT ? aspi::HASTAT_TIMEOUT : aspi::HASTAT_SEL_TO;
}

std::uint8_t hostStatusOf(std::uint16_t hostStatus, std::uint16_t driverStatus,
                          std::uint8_t scsiStatus) {
  const std::uint16_t driver = driverStatus & 0x0F;
  if (driver == kDriverTimeout) return aspi::HASTAT_TIMEOUT;
  switch (hostStatus) {
    case kDidOk:
      break;
    case kDidNoConnect:
    case kDidBadTarget:
      return aspi::HASTAT_SEL_TO;
    case kDidTimeOut:
      return aspi::HASTAT_TIMEOUT;
    case kDidAbort:
      return aspi::HASTAT_COMMAND_TIMEOUT;
    case kDidParity:
      return aspi::HASTAT_PARITY_ERROR;
    case kDidReset:
      return aspi::HASTAT_BUS_RESET;
    case kDidBusBusy:
    default:
      return aspi::HASTAT_PHASE_ERR;
  }
  // A driver error with a good status byte did not end on the device as it says.
  if (driver != 0 && driver != kDriverSense && scsiStatus == 0) return aspi::HASTAT_PHASE_ERR;
  return aspi::HASTAT_OK;
}

}  // namespace romlift::linux_sg
