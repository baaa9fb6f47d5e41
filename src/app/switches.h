// The command-line switches: whole arguments, compared without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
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
  // "/report=FILE": the run's JSON report goes to FILE (the name as given, case kept); "-" is
  // standard output.
  std::optional<std::string> reportPath;
  // "/onbattery": an update starts on a low battery too.
  bool onBattery = false;
  // "/drive=NAME": only this drive is looked at and changed (app/drive_choice.h).
  std::optional<std::string> drive;
  // "/?": the help, and no run.
  bool help = false;
  // The first argument that is no switch of the program: the run is refused before it starts.
  std::optional<std::string> unknown;
  // A switch that takes a place ("/report=", "/trace=") given a second time: refused too, since
  // either place may be the one meant.
  std::optional<std::string> repeated;
};

// The name of a switch as it is matched: lower case, up to and with the "=" of one that takes a
// value ("/report="). The front ends' own drive-layer switches ("/aspionly", "/trace=") are
// known here too, so that no front end takes them for mistakes; this reader leaves them alone.
std::optional<std::string> knownSwitchName(std::string_view arg);

// `args` holds the whole command line, index 0 the program path. Only "/report=", "/trace=" and
// "/drive=" take a value, each at most once.
Switches readSwitches(const std::vector<std::string>& args, bool unattendedDefault);

// "/report=-" sends the report to standard output.
inline constexpr std::string_view kReportToOutput = "-";

}  // namespace romlift::app
