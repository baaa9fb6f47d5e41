// The names a user may give the Windows program's drives for "/drive=": the ASPI address
// ("0:1", as the report writes it) of every drive discovery found; where the built-in layer
// carries the drive, also its device path ("\\.\CdRom1") and each drive letter standing for that
// device ("D:", also written "D:\"). Pure: the program gives what the system answered.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/drive_choice.h"
#include "seams/system.h"

namespace romlift::app {

// A device of the built-in layer: its path and the ASPI address the layer gives it.
struct BuiltInDevice {
  std::string path;
  AspiDeviceAddress address;
};

// `found`: the CD/DVD drives discovery found, in its order. `builtIn`: the built-in layer's
// devices, empty where the run uses an ASPI library. `dosDevices`: names of the system's device
// namespace with what each stands for ("D:", "\Device\CdRom1"); names that are no drive letter
// are passed over.
std::vector<ChoosableDrive> windowsDriveNames(
    const std::vector<AspiDeviceAddress>& found, const std::vector<BuiltInDevice>& builtIn,
    const std::vector<std::pair<std::string, std::string>>& dosDevices);

}  // namespace romlift::app
