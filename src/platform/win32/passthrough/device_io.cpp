#include "platform/win32/passthrough/device_io.h"

#include <cstring>

namespace romlift::win32 {

namespace {

// The namespace holds a few hundred names; a larger list than this is not a real one.
constexpr DWORD kMaxNameListSize = 4u << 20;

}  // namespace

std::vector<std::string> Win32DeviceIo::dosDeviceNames() {
  std::vector<char> list(64u << 10);
  DWORD length = 0;
  while ((length = QueryDosDeviceA(nullptr, list.data(), static_cast<DWORD>(list.size()))) == 0) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || list.size() >= kMaxNameListSize) return {};
    list.resize(list.size() * 2);
  }
  // Names end with a zero each; the list ends with an empty one.
  std::vector<std::string> names;
  for (DWORD at = 0; at < length && list[at] != '\0';) {
    const std::size_t size = strnlen(list.data() + at, length - at);
    names.emplace_back(list.data() + at, size);
    at += static_cast<DWORD>(size) + 1;
  }
  return names;
}

std::string Win32DeviceIo::dosDeviceTarget(const std::string& name) {
  // The answer is a list of targets, the one in use first; each ends with a zero.
  std::vector<char> list(64u << 10);
  const DWORD length = QueryDosDeviceA(name.c_str(), list.data(), static_cast<DWORD>(list.size()));
  if (length == 0) return {};
  return std::string(list.data(), strnlen(list.data(), length));
}

HANDLE Win32DeviceIo::createFile(const std::string& path, DWORD access, DWORD share, DWORD& error) {
  HANDLE device = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  error = device == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return device;
}

DWORD Win32DeviceIo::deviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out,
                                     DWORD outSize, DWORD& returned) {
  returned = 0;
  if (DeviceIoControl(device, code, in, inSize, out, outSize, &returned, nullptr)) {
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
}

void Win32DeviceIo::closeHandle(HANDLE device) {
  CloseHandle(device);
}

}  // namespace romlift::win32
