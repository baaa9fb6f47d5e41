// The program's entry flow, shared by every front end: single instance, switches, report file,
// the main window with identification, the message loop, and the exit code.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/window.h"

namespace romlift {

// `package` is the area behind the marker (image area, then the configuration record), which
// the run may change in memory. `args` holds the command line, index 0 the program path.
// Returns the exit code, which is also the process result. An unattended or check-only run
// writes the text of each box to `errors` instead of showing it, and a check-only run its lines
// to `output`; the first form uses standard output and standard error.
int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args);
int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args, std::ostream& errors);
int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args, std::ostream& output, std::ostream& errors);

}  // namespace romlift
