// The command-line switches: whole arguments, compared without regard to case.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace romlift::app {

struct Switches {
  bool hideMainWindow = false;  // "/au", "/s", "/sm"
  // Set with hideMainWindow, starting from the package's default; an unattended run will act
  // on it by itself.
  bool unattended = false;
  bool reportToOutfile = false;  // "/lfo"
  // "/norestart": a confirmed restart is left to the caller, as installers do.
  bool noRestart = false;
  // "/check": judge the drives, change none, and end; the exit code tells the result.
  bool check = false;
  // "/report=FILE": the run's JSON report goes to FILE (the name as given, case kept).
  std::optional<std::string> reportPath;
};

// `args` holds the whole command line, index 0 the program path; arguments that match no
// switch are ignored. Only "/report=" takes a value; a later one replaces an earlier one.
Switches readSwitches(const std::vector<std::string>& args, bool unattendedDefault);

}  // namespace romlift::app
