// The command-line switches: whole arguments, compared without regard to case.
#pragma once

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
};

// `args` holds the whole command line, index 0 the program path; arguments that match no
// switch are ignored, and no switch takes a value.
Switches readSwitches(const std::vector<std::string>& args, bool unattendedDefault);

}  // namespace romlift::app
