// The console's own options, taken off the command line before the rest goes to the program
// as its switches ("/au", "/lfo", ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace romlift::posix {

struct ConsoleOptions {
  bool help = false;
  bool simulate = false;
  std::optional<std::string> scenario;   // --simulate=SCENARIO; the built-in one without it
  bool aspiOnly = false;                 // --aspi-only or /aspionly: the ASPI library only
  std::optional<std::string> trace;      // --trace=FILE
  std::vector<std::string> programArgs;  // index 0 is the program path
};

// `--help`/`-h`, `--simulate[=SCENARIO]`, `--trace=FILE` and the ASPI-only switch; `--check` and
// `--report=FILE` become "/check" and "/report=FILE"; everything else is passed on unchanged.
ConsoleOptions readConsoleOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace romlift::posix
