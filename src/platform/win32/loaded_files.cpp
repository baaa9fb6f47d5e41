#include "platform/win32/loaded_files.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace romlift::win32 {

namespace {

// A call that fills a buffer and answers the length it needs when the buffer is too small.
template <class Call>
std::string filled(Call call) {
  std::string buffer(MAX_PATH, '\0');
  DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  return buffer;
}

}  // namespace

std::string currentDirectory() {
  return filled([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); });
}

std::string longPathName(const std::string& name) {
  // The longest part that exists is spelled in full; what follows it is not there to have a
  // short name.
  std::string head = name;
  std::string tail;
  for (;;) {
    const std::string full = filled(
        [&head](char* buffer, DWORD size) { return GetLongPathNameA(head.c_str(), buffer, size); });
    if (!full.empty()) return full + tail;
    const std::size_t slash = head.find_last_of('\\');
    if (slash == std::string::npos || slash == 0) return name;
    tail = head.substr(slash) + tail;
    head.erase(slash);
  }
}

std::vector<std::string> loadedModuleFiles() {
  std::vector<std::string> files;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return files;
  MODULEENTRY32 module{};
  module.dwSize = sizeof module;
  for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
    files.emplace_back(module.szExePath);
  }
  CloseHandle(snapshot);
  return files;
}

}  // namespace romlift::win32
