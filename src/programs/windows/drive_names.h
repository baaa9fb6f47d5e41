// The drives the Windows program can name for "/drive=", found the way the run will find them:
// through the layer the run will use (the ASPI library where it loads, else the built-in one).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/drive_choice.h"
#include "app/program.h"
#include "platform/layer/layer_system.h"
#include "platform/win32/passthrough/built_in_layer.h"
#include "platform/win32/passthrough/device_io.h"

namespace romlift::win32 {

// Discovery alone (no command reaches a drive), then the library is let go again. `system`
// answers the library load with `builtIn` where no ASPI library loads; `io` names the drive
// letters.
std::vector<app::ChoosableDrive> nameableDrives(layer::LayerSystem& system, BuiltInLayer& builtIn,
                                                DeviceIo& io);

// The path and system address of the drive at that ASPI address, where the run reaches it
// through the built-in layer.
std::optional<DevicePlace> builtInPlace(const layer::LayerSystem& system, BuiltInLayer& builtIn,
                                        std::uint8_t hostAdapter, std::uint8_t target);

}  // namespace romlift::win32
