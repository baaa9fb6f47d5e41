// Where a Linux machine's power comes from, as the kernel's power-supply class tells it: a
// mains or USB supply that is online means mains; otherwise a system battery that discharges
// means battery, with the batteries' mean charge. Batteries of devices (a mouse, a headset)
// are not the machine's.
#pragma once

#include <filesystem>

#include "seams/system.h"

namespace romlift::posix {

inline constexpr const char* kPowerSupplyClass = "/sys/class/power_supply";

// `root` is the class folder; tests give a tree of their own.
PowerState readPowerSupplies(const std::filesystem::path& root);

}  // namespace romlift::posix
