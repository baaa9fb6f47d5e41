#include "programs/console/console_options.h"

#include <string_view>

#include "platform/layer/layer_switches.h"

namespace romlift::posix {

namespace {
constexpr std::string_view kSimulate = "--simulate";
constexpr std::string_view kTrace = "--trace=";
constexpr std::string_view kReport = "--report=";
}  // namespace

// The switches look like Windows ones ("/au") and are matched by the program itself, so only
// the console's own options are picked out here.
ConsoleOptions readConsoleOptions(const std::vector<std::string>& args) {
  ConsoleOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (i > 0 && (arg == "--help" || arg == "-h")) {
      options.help = true;
    } else if (i > 0 && arg == kSimulate) {
      options.simulate = true;
    } else if (i > 0 && arg.starts_with(kSimulate) && arg[kSimulate.size()] == '=') {
      options.simulate = true;
      options.scenario = std::string(arg.substr(kSimulate.size() + 1));
    } else if (i > 0 && arg.starts_with(kTrace) && arg.size() > kTrace.size()) {
      options.trace = std::string(arg.substr(kTrace.size()));
    } else if (i > 0 && (arg == "--aspi-only" || layer::isAspiOnlySwitch(arg))) {
      options.aspiOnly = true;
    } else if (i > 0 && arg == "--check") {
      // The console spellings of the program's own switches.
      options.programArgs.emplace_back("/check");
    } else if (i > 0 && arg.starts_with(kReport)) {
      options.programArgs.push_back("/report=" + std::string(arg.substr(kReport.size())));
    } else {
      options.programArgs.emplace_back(arg);
    }
  }
  return options;
}

const char* const kUsage =
    R"(Usage: romlift [--simulate[=SCENARIO]] [--trace=FILE] [--aspi-only | /aspionly]
               [/au | /s | /sm] [/lfo] [/norestart]
               [/check | --check] [/report=FILE | --report=FILE]

Updates the firmware of optical drives with the package built into the program.

  (no option)          run on the CD/DVD drives of this computer, reached through the SCSI
                       generic driver (/dev/sg*, listed in /sys/class/scsi_generic); each is
                       opened read-write and exclusively, which needs root or read-write access
                       to its /dev/sgN node
  --simulate           run on simulated drives: one "JJX-573" at revision 1.01 that takes the
                       built-in package (1.02); a restart request is printed, never carried out
  --simulate=SCENARIO  run on the drives of a scenario file (JSON)
  --trace=FILE         append every request the program sends to its drives to FILE, one JSON
                       line each, with the sense bytes and the first 512 bytes of the data a
                       drive returned
  --aspi-only, /aspionly
                       use an ASPI library only, as before drives were reached directly: on
                       Linux there is none, so the program finds no drive (with --simulate the
                       simulated library answers)
  /au, /s, /sm         run unattended: no window and no question; the update starts by
                       itself, box texts go to standard error, the restart is left to the caller
  /lfo                 write the exit code to "outfile" in the current directory
  /norestart           a Yes to the restart question does all but request the restart
  /check, --check      judge every drive and change none: one line per drive on standard
                       output, no window, no question; the exit code tells the result
  /report=FILE, --report=FILE
                       write the run's report (JSON, docs/report.schema.json) to FILE
  --help               this text

Do not switch off or restart the computer, unplug the drive or stop romlift while it
updates a drive: a drive left with half its firmware may not start again.

The window is drawn in the terminal. Message boxes ask on standard input: y or yes, n or no
(end of input answers No). While the window waits, type a command: u (Update), e (Exit),
s N (select drive N, from 0), v (click the version field), q or end of input (close).

Exit codes (the full number goes to "outfile"; a shell sees it modulo 256):
  0     no update completed (Exit, close, a refusal, No at the restart question)  -> $? 0
  5     the drive refused an upload command, or did not come back after it         -> $? 5
  259   the drive does not run the new firmware after programming                  -> $? 3
  260   the drive came back on its old firmware version after the update (983)      -> $? 4
  999   an upload block was refused                                                -> $? 231
  3010  all drives updated, Yes at the restart question                            -> $? 194
  10    /check: a drive wants the package                                          -> $? 10
  11    /check: no drive wants it, and a drive could not be judged                 -> $? 11
        (also a check or an unattended run that found a drive it could not use:
        busy, no permission, no sg driver, a mounted disc; named on standard error)

Real drives: each drive is reached through its /dev/sgN node, held exclusively. As root, a
drive being changed is held from the first command that changes it to the end of the run: the
kernel's CD-ROM driver is detached from it (and attached again afterwards), media polling is
off, and a drive whose disc is mounted is refused.
)";

}  // namespace romlift::posix
