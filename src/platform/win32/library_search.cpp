#include "platform/win32/library_search.h"

#include <string>
#include <vector>

namespace romlift::win32 {

void loadLibrariesFromSystemOnly() {
  using SetDefault = BOOL(WINAPI*)(DWORD);
  constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  if (const auto setDefault = reinterpret_cast<SetDefault>(
          reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")))) {
    setDefault(kSearchSystem32);
  }
  // Windows XP SP1 and later: the current folder leaves the search.
  using SetDirectory = BOOL(WINAPI*)(LPCSTR);
  if (const auto setDirectory = reinterpret_cast<SetDirectory>(
          reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDllDirectoryA")))) {
    setDirectory("");
  }
}

HMODULE loadSystemLibrary(const char* name) {
  // By name, so that the manifest's choice of version still applies, from the system folder.
  constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  if (HMODULE library = LoadLibraryExA(name, nullptr, kSearchSystem32)) return library;
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  // A Windows without that search: the file in the system folder by its full path.
  std::vector<char> folder(MAX_PATH + 1);
  const UINT length = GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return nullptr;
  const std::string path = std::string(folder.data(), length) + "\\" + name;
  return LoadLibraryA(path.c_str());
}

}  // namespace romlift::win32
