// The program's entry flow, shared by every front end: switches, single instance, report file,
// the main window with identification, the message loop, and the exit code.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "app/drive_choice.h"
#include "drive/discovery.h"
#include "drive/route.h"
#include "seams/system.h"
#include "seams/window.h"

namespace romlift {

// The run did not start: a switch of the command line is unknown, or the report's place cannot
// be written. Nothing touched a drive.
inline constexpr std::int32_t kExitNotStarted = 2;
// An update did not start: the computer runs on battery below the threshold and "/onbattery" was
// not given. Nothing touched a drive.
inline constexpr std::int32_t kExitOnBattery = 12;
// Windows: another copy is running, so this one did nothing. Deployment tools read the value as
// "another installation is in progress, retry".
inline constexpr std::int32_t kExitAnotherCopyRunning = 1618;

// Windows: the session ended while a drive was written. The drive may not start: the code of an
// upload the drive refused or did not come back from ("Flash may error").
inline constexpr std::int32_t kExitCutShort = 5;

// Where the system keeps a drive: its device node ("/dev/sg1") and the system's address of it
// ("1:0:0:0", host:channel:target:LUN).
struct DevicePlace {
  std::string node;
  std::string systemAddress;
};

// What only the front end knows, for the report.
struct FrontEndFacts {
  // The way to the drives the front end chose (its own pass-through, simulated drives); none:
  // the ASPI library the system loads. It outlives the run.
  Route* route = nullptr;
  // Where the run takes the ASPI route: what stands in front of the library's entry points (the
  // trace), none when nothing does.
  AspiInterposer* aspiTrace = nullptr;
  // The place of the drive at this host adapter and target, where the front end knows it.
  std::function<std::optional<DevicePlace>(std::uint8_t hostAdapter, std::uint8_t target)> deviceAt;
  // The command line after the program path as the user gave it, when the front end handed the
  // program other spellings of it.
  std::optional<std::vector<std::string>> given;
  // The trace's file, and why it is not complete (empty while it is).
  std::optional<std::string> tracePath;
  std::function<std::string()> traceProblem;
  // Why devices of the system were left out of the drive list, one line each.
  std::vector<std::string> driveListNotes;
  // Set by the Windows program: the report, the trace and "outfile" are then compared as Windows
  // compares names, and none of them may name a file the run loads.
  struct WindowsPlaces {
    std::string currentDirectory;
    // A name with its short parts (PROGRA~1) spelled in full where the system knows them.
    std::function<std::string(const std::string&)> longName;
    // The program's file and the libraries loaded at the start; the ASPI library is added by
    // the run.
    std::vector<std::string> loadedFiles;
  };
  std::optional<WindowsPlaces> windowsPlaces;
  // Every drive the front end can name, for "/drive=" (app/drive_choice.h); `drivesNamed` says
  // whether it lists them at all (a front end that does not refuses the switch).
  std::vector<app::ChoosableDrive> choosableDrives;
  bool drivesNamed = false;
};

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
               const std::vector<std::string>& args, std::ostream& output, std::ostream& errors,
               const FrontEndFacts& facts = {});

// A run refused for its command line before it started, `why` saying what is wrong in one line.
// Where the command line asked for a report (`reportPath`, "-" for `output`), it is written
// all the same and says so ("notRun": "badArguments", `why` among its messages), for the caller
// that reads the report and not the error stream. Returns kExitNotStarted.
int refuseCommandLine(System& system, Window& window, std::span<std::uint8_t> package,
                      const std::vector<std::string>& args,
                      const std::optional<std::string>& reportPath, const std::string& why,
                      std::ostream& output, std::ostream& errors, const FrontEndFacts& facts = {});

}  // namespace romlift
