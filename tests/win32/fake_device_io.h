// CD-ROM class devices made of data: what the built-in layer's system calls find, and a record
// of every call it makes. No real device is ever opened.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/passthrough/device_io.h"
#include "platform/win32/passthrough/pass_through_blocks.h"

namespace romlift::win32::test {

struct FakeCdrom {
  std::string name;  // in the DOS device namespace: "CdRom0"
  UCHAR port = 0, pathId = 0, targetId = 0, lun = 0;
  DWORD openError = ERROR_SUCCESS;
  bool hasAddress = true;
  DWORD alignmentMask = 0;
  DWORD maxTransfer = 0;

  // How the next pass-through requests are answered.
  DWORD passThroughError = ERROR_SUCCESS;
  UCHAR scsiStatus = 0;
  std::vector<std::uint8_t> sense;
  std::vector<std::uint8_t> dataIn;  // a data-in transfer gets these bytes and this length
  DWORD exclusiveLockError = ERROR_SUCCESS;
  // How long each pass-through request takes, on the fake's clock.
  DWORD passThroughMs = 0;
};

// One DeviceIoControl as the layer made it.
struct ControlCall {
  std::string device;
  DWORD code = 0;
  PassThroughRequest request{};  // for a pass-through
  std::vector<std::uint8_t> dataOut;
  const void* dataBuffer = nullptr;
  CdromExclusiveLock lock{};  // for the exclusive access request
};

class FakeDeviceIo final : public DeviceIo {
 public:
  std::vector<std::string> otherNames;  // listed besides the devices' names
  // What each name of the namespace stands for ("D:" -> "\Device\CdRom0"); none for the rest.
  std::map<std::string, std::string> targets;
  std::vector<FakeCdrom> devices;

  std::vector<std::string> opened;  // paths in the order opened
  std::vector<ControlCall> calls;
  int openHandles = 0;
  DWORD clockMs = 0;  // what tickCount answers; a pass-through moves it on

  FakeCdrom& device(const std::string& name);
  std::vector<ControlCall> passThroughs() const;

  std::vector<std::string> dosDeviceNames() override;
  std::string dosDeviceTarget(const std::string& name) override {
    const auto found = targets.find(name);
    return found == targets.end() ? std::string() : found->second;
  }
  HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD& error) override;
  DWORD deviceIoControl(HANDLE handle, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                        DWORD& returned) override;
  void closeHandle(HANDLE handle) override;
  DWORD tickCount() override { return clockMs; }

 private:
  FakeCdrom* byHandle(HANDLE handle);
  DWORD passThrough(FakeCdrom& device, ControlCall& call, void* in, DWORD inSize);
};

}  // namespace romlift::win32::test
