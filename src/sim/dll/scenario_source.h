// Where the simulator DLL takes its drives from.
#pragma once

#include <optional>
#include <string>

#include "sim/scenario.h"

namespace romlift::sim::dll {

// The file named by ROMLIFT_SIM_SCENARIO, else "simdrives.json" in the current directory,
// else the built-in scenario. A file that is named or present but cannot be read gives no
// scenario and the reason in `error`: a technician's mistyped key must not quietly turn into
// the built-in drive.
std::optional<Scenario> chooseScenario(std::string& error);

}  // namespace romlift::sim::dll
