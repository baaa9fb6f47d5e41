/*
 * Builds, for each address discovery found, the names "/drive=" may match. The built-in device
 * with the same adapter, target and LUN, where there is one, adds its path and every drive letter
 * whose kernel name names that path. The ASPI name comes last in every case. All comparisons
 * ignore ASCII case.
 */
#include "app/windows_drive_names.h"

#include <algorithm>
#include <string_view>

namespace romlift::app {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";
constexpr std::string_view kKernelPrefix = "\\Device\\";

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool isDriveLetter(std::string_view name) {
  // Only the exact form "X:"; "D:\" or "D:foo" from the device namespace does not count as a
  // letter.
  return name.size() == 2 && lower(name[0]) >= 'a' && lower(name[0]) <= 'z' && name[1] == ':';
}

// Whether the kernel's name ("\Device\CdRom1") is the device at `path` ("\\.\CdRom1").
bool namesDevice(std::string_view kernelName, std::string_view path) {
  // Each prefix must be present and followed by at least one character, so "\\.\" or "\Device\" on
  // its own names nothing.
  if (path.size() <= kDevicePrefix.size() ||
      !sameText(path.substr(0, kDevicePrefix.size()), kDevicePrefix) ||
      kernelName.size() <= kKernelPrefix.size() ||
      !sameText(kernelName.substr(0, kKernelPrefix.size()), kKernelPrefix)) {
    return false;
  }
  // "\Device\CdRom1" against "\\.\cdrom1" compares "CdRom1" with "cdrom1", which are equal apart
  // from case.
  return sameText(kernelName.substr(kKernelPrefix.size()), path.substr(kDevicePrefix.size()));
}

bool sameAddress(const AspiDeviceAddress& a, const AspiDeviceAddress& b) {
  return a.hostAdapter == b.hostAdapter && a.target == b.target && a.lun == b.lun;
}

}  // namespace

std::vector<ChoosableDrive> windowsDriveNames(
    const std::vector<AspiDeviceAddress>& found, const std::vector<BuiltInDevice>& builtIn,
    const std::vector<std::pair<std::string, std::string>>& dosDevices) {
  std::vector<ChoosableDrive> drives;
  for (const AspiDeviceAddress& address : found) {
    // The names are added in this order: device path, then letters, then the ASPI name.
    ChoosableDrive drive{address, {}};
    const auto device = std::find_if(builtIn.begin(), builtIn.end(), [&](const BuiltInDevice& d) {
      return sameAddress(d.address, address);
    });
    if (device != builtIn.end()) {
      drive.names.push_back(device->path);
      // A device reached by several letters gets each of them, in both forms.
      for (const auto& [name, kernelName] : dosDevices) {
        if (!isDriveLetter(name) || !namesDevice(kernelName, device->path)) continue;
        drive.names.push_back(name);
        drive.names.push_back(name + "\\");
      }
    }
    // Added even when no built-in device matches, so every drive discovery found can be chosen by
    // its address.
    drive.names.push_back(aspiName(address));
    drives.push_back(std::move(drive));
  }
  return drives;
}

}  // namespace romlift::app
