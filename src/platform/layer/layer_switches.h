// The switch that keeps a run on the ASPI library alone, as both front ends read it: the whole
// argument, without regard to case, like the program's other switches.
#pragma once

#include <string_view>

namespace romlift::layer {

inline constexpr std::string_view kAspiOnlySwitch = "/aspionly";

bool isAspiOnlySwitch(std::string_view arg);

}  // namespace romlift::layer
