// The system calls of the CD-ROM route, behind one small interface so that the route's tests
// answer them with fakes and never reach a real device.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace romlift::win32 {

class DeviceIo {
 public:
  virtual ~DeviceIo() = default;

  // Every name of the DOS device namespace ("C:", "CdRom0", ...), as QueryDosDeviceA lists it.
  virtual std::vector<std::string> dosDeviceNames() = 0;
  // The device a name of that namespace stands for ("D:" -> "\Device\CdRom0"); empty where
  // the system says none.
  virtual std::string dosDeviceTarget(const std::string& name) = 0;

  // CreateFileA of an existing device; on failure the handle is INVALID_HANDLE_VALUE and
  // `error` holds the system's error code.
  virtual HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD& error) = 0;

  // DeviceIoControl; ERROR_SUCCESS or the system's error code.
  virtual DWORD deviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out,
                                DWORD outSize, DWORD& returned) = 0;

  virtual void closeHandle(HANDLE device) = 0;

  // Milliseconds since some start (GetTickCount): how long a command took.
  virtual DWORD tickCount() { return GetTickCount(); }
};

// The real calls of kernel32.
class Win32DeviceIo final : public DeviceIo {
 public:
  std::vector<std::string> dosDeviceNames() override;
  std::string dosDeviceTarget(const std::string& name) override;
  HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD& error) override;
  DWORD deviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                        DWORD& returned) override;
  void closeHandle(HANDLE device) override;
};

}  // namespace romlift::win32
