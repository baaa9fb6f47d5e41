// The CD-ROM class devices (\\.\CdRomN) the CD-ROM route reaches, opened for pass-through,
// with each one's SCSI address and what its adapter asks of a data buffer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/passthrough/device_io.h"
#include "platform/win32/passthrough/pass_through_blocks.h"

namespace romlift::win32 {

struct CdromDevice {
  std::string path;  // "\\.\CdRom0"
  HANDLE handle = INVALID_HANDLE_VALUE;
  SCSI_ADDRESS address{};
  DWORD alignmentMask = 0;  // address bits a data buffer must have clear
  bool exclusiveTried = false;
};

struct CdromScan {
  std::vector<CdromDevice> devices;  // in the order of their numbers
  std::vector<std::string> refused;  // paths the system refused to open (access denied)
};

// The numbers N of the "CdRomN" names among `names`, ascending, each once.
std::vector<std::uint32_t> cdromNumbers(const std::vector<std::string>& names);

// Opens `device.path` for pass-through (read and write access, shared) and reads its SCSI
// address and its adapter's alignment. On failure the handle is closed again and `error` says why.
bool openCdrom(DeviceIo& io, CdromDevice& device, DWORD& error);

// Opens every CD-ROM class device for pass-through (read and write access, shared). A device
// that will not open for another reason than access, or has no SCSI address, is passed over.
CdromScan openCdromDevices(DeviceIo& io);

}  // namespace romlift::win32
