/*
 * Turns the console's command line into ConsoleOptions in three passes. Each argument is first
 * respelled, so a Windows switch becomes a CLI11 long option. The report place is then read from
 * that respelled list before parsing, so a refused line still knows where its report goes. CLI11
 * parses the list, and a parse error or a leftover argument becomes a one-line refusal that ends
 * the reading. Only a line that passes has its switches written back into programArgs in Windows
 * spellings, after the program path.
 */
#include "programs/console/console_options.h"

#include <CLI/CLI.hpp>

#include <string_view>

#include "app/switches.h"

namespace romlift::posix {

namespace {

// A Windows-style switch becomes the long option of the same name ("/LFO" -> "--lfo",
// "/report=F" -> "--report=F", "/?" -> "--help"); anything else is left for CLI11 to judge.
std::string cliSpelling(const std::string& arg) {
  // Only the part of arg that the name covers is replaced, and the rest is kept as given.
  // "/REPORT=Out.json" gives "--report=Out.json", with the value's case unchanged.
  const std::optional<std::string> name = app::knownSwitchName(arg);
  if (!name) return arg;
  // "/?" has no long option of the same name; substr(1) would give "--?", which CLI11 does not
  // know.
  if (*name == "/?") return "--help";
  return "--" + name->substr(1) + arg.substr(name->size());
}

// The last report place of the command line in its long spelling, whether or not the rest of
// it is right.
std::optional<std::string> reportPlaceIn(const std::vector<std::string>& spelled) {
  constexpr std::string_view kReport = "--report";
  std::optional<std::string> place;
  for (std::size_t i = 0; i < spelled.size(); ++i) {
    const std::string_view arg = spelled[i];
    // The '=' check keeps an option that only starts with "--report" from being taken. "--report="
    // alone gives an empty place.
    if (arg.starts_with(kReport) && arg.size() > kReport.size() && arg[kReport.size()] == '=') {
      place = std::string(arg.substr(kReport.size() + 1));
    } else if (arg == kReport && i + 1 < spelled.size()) {
      // ++i skips the value, so it is not read again as an option. With "--report a.json
      // --report=b.json" the last one wins, giving "b.json". A "--report" at the end with nothing
      // after it leaves the place as it was.
      place = spelled[++i];
    }
  }
  return place;
}

// Names the fault in one line, for example "romlift: unknown switch \"--x\"; see romlift --help".
std::string refusalFor(const std::string& what) {
  return "romlift: " + what + "; see romlift --help";
}

}  // namespace

ConsoleOptions readConsoleOptions(const std::vector<std::string>& args) {
  ConsoleOptions options;
  // Index 0 always exists, so the program path is there even when args is empty.
  options.programArgs.push_back(args.empty() ? std::string("romlift") : args.front());
  if (args.size() > 1) options.given.assign(args.begin() + 1, args.end());

  CLI::App cli;
  // With no name given, this removes CLI11's own help flag. Without that, -h would throw
  // CallForHelp and end up as a refusal; instead it just sets options.help.
  cli.set_help_flag();
  // Arguments that match no option are kept in remaining() instead of throwing. The check after
  // parsing then names the first of them in the program's own wording.
  cli.allow_extras();
  bool au = false, s = false, sm = false, lfo = false, noRestart = false, check = false;
  bool aspiOnly = false, aspiOnlyWindows = false, onBattery = false;
  std::string scenario, trace, report, drive;
  cli.add_flag("-h,--help", options.help);
  cli.add_flag("-V,--version", options.version);
  // expected(0, 1) lets --simulate stand alone or take a scenario. count() below tells
  // "--simulate" apart from its absence, since both leave scenario empty.
  CLI::Option* simulate = cli.add_option("--simulate", scenario)->expected(0, 1);
  CLI::Option* traceOption = cli.add_option("--trace", trace);
  cli.add_flag("--aspi-only", aspiOnly);
  // "/aspionly" is respelled as "--aspionly", so it needs its own flag. The two flags are merged
  // into aspiOnly after parsing.
  cli.add_flag("--aspionly", aspiOnlyWindows);
  cli.add_flag("--au", au);
  cli.add_flag("--s", s);
  cli.add_flag("--sm", sm);
  cli.add_flag("--lfo", lfo);
  cli.add_flag("--norestart", noRestart);
  cli.add_flag("--check", check);
  CLI::Option* reportOption = cli.add_option("--report", report);
  CLI::Option* driveOption = cli.add_option("--drive", drive);
  cli.add_flag("--onbattery,--on-battery", onBattery);
  // A place given twice is a mistake in one of them: no run takes one of the two on a guess.
  for (CLI::Option* option : {simulate, traceOption, reportOption, driveOption}) {
    // With Throw, a second value for any of these options makes parse throw a ParseError. That
    // error is caught below and becomes the refusal.
    option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  }

  std::vector<std::string> spelled;
  for (const std::string& arg : options.given) spelled.push_back(cliSpelling(arg));
  // This is read before parse can throw, so a refusal still has its report place.
  options.reportPlace = reportPlaceIn(spelled);
  // CLI11 reads its vector from the back.
  std::vector<std::string> reversed(spelled.rbegin(), spelled.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // The line carries CLI11's own message, for example about a missing value or a repeated
    // option.
    options.refusal = refusalFor(error.what());
    return options;
  }
  if (!cli.remaining().empty()) {
    // Only the first leftover argument is named; the run is refused either way.
    options.refusal = refusalFor("unknown switch \"" + cli.remaining().front() + "\"");
    return options;
  }
  if (simulate->count() > 0) {
    options.simulate = true;
    // An empty scenario, as from "--simulate" alone, leaves scenario unset, and the built-in
    // scenario is used.
    if (!scenario.empty()) options.scenario = scenario;
  }
  // count() is checked rather than the string, so "--trace=" still sets trace, to an empty string.
  if (traceOption->count() > 0) options.trace = trace;
  options.aspiOnly = aspiOnly || aspiOnlyWindows;
  // The flags are written back in this fixed order, not the order given: "/S /AU" becomes "/au
  // /s".
  const std::pair<bool, const char*> program[] = {{au, "/au"},
                                                  {s, "/s"},
                                                  {sm, "/sm"},
                                                  {lfo, "/lfo"},
                                                  {noRestart, "/norestart"},
                                                  {check, "/check"},
                                                  {onBattery, "/onbattery"}};
  for (const auto& [given, spelling] : program) {
    if (given) options.programArgs.emplace_back(spelling);
  }
  // The value is always joined with "=", so "--report x.json" reaches the program as
  // "/report=x.json".
  if (reportOption->count() > 0) options.programArgs.push_back("/report=" + report);
  if (driveOption->count() > 0) options.programArgs.push_back("/drive=" + drive);
  return options;
}

// The shell figures are each exit code modulo 256: 3010 − 11·256 = 194, 259 − 256 = 3, and 999 −
// 3·256 = 231.
const char* const kUsage =
    R"(Usage: romlift [--simulate[=SCENARIO]] [--trace=FILE] [--aspi-only | /aspionly]
               [/au | /s | /sm] [/lfo] [/norestart]
               [/check | --check] [/report=FILE | --report=FILE]
               [/drive=DRIVE | --drive=DRIVE] [/onbattery | --on-battery]
       romlift --help | --version

Updates the firmware of optical drives with the firmware package built into the program
(romlift --version names it; romlift-pack embed gives a built program another one).

  (no option)          run on the CD/DVD drives of this computer, reached through the SCSI
                       generic driver (/dev/sg*, listed in /sys/class/scsi_generic); each is
                       opened read-write and exclusively, which needs root or read-write access
                       to its /dev/sgN node
  --simulate           run on simulated drives: one "JJX-573" at revision 1.01 that takes the
                       built-in package; a restart request is printed, never carried out
  --simulate=SCENARIO  run on the drives of a scenario file (JSON)
  --trace=FILE         append every request the program sends to its drives to FILE, one JSON
                       line each, with the sense bytes and the first 512 bytes of the data a
                       drive returned; also /trace=FILE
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
                       write the run's report (JSON) to FILE; FILE "-" is standard output,
                       which then holds the report alone (the window, the questions and a
                       check's lines go to standard error); a refused command line is reported
                       too. Its schema is report.schema.json in the documentation folder:
                       /usr/share/doc/romlift from the Debian package, share/doc/romlift
                       under the prefix of an install from source
  /drive=DRIVE, --drive=DRIVE
                       check or update this drive alone, named by its node or address:
                       /dev/sg1, /dev/sr0 or 2:0:0:0 (host:channel:target:LUN); with
                       --simulate, adapter:target (0:0). The other drives get nothing after
                       discovery, and the report lists them as not chosen; a name that matches
                       no drive, or a drive that cannot be used, refuses the run (status 2)
  /onbattery, --on-battery
                       update even when the computer runs on battery below 30 %; without it
                       such an update is refused (status 12). A check reports the power state
  -h, --help, /?       this text
  -V, --version        the program's name and version, and the firmware package built in
                       (its model, version and form)

The switches written with "/" are matched in any case. Anything else on the command line
refuses the run before any drive is touched: one line names it, and the status is 2.
A value may follow its option after "=" or as the next argument (--trace FILE).

Do not switch off or restart the computer, unplug the drive or stop romlift while it
updates a drive: a drive left with half its firmware may not start again.

The window is drawn in the terminal. Message boxes ask on standard input: y or yes, n or no
(end of input answers No). While the window waits, type a command: u (Update), e (Exit),
s N (select drive N, from 0), v (click the version field), q or end of input (close).

Exit codes (the whole number goes to "outfile" and the report; a shell sees it modulo 256):
  0     no update completed (Exit, close, a refusal, No at the restart question)  -> $? 0
  2     not started: a wrong switch, or a report, trace or scenario place         -> $? 2
  12    not started: an update on battery below 30 % (see --on-battery)           -> $? 12
  5     the drive refused an upload command, or did not come back after it        -> $? 5
  259   the drive does not run the new firmware after programming                 -> $? 3
  260   the drive came back on its old firmware version after the update          -> $? 4
  999   an upload block was refused                                               -> $? 231
  3010  all drives updated, Yes at the restart question                           -> $? 194
  10    /check: a drive wants the package                                         -> $? 10
  11    /check: no drive wants it, and a drive could not be judged or used        -> $? 11
An unattended run that would end with 0 ends with 10 while a drive that wanted the package
did not get it, and with 11 while a drive could not be judged. A check or an unattended run
that finds a drive it cannot use (busy, no permission, no sg driver, a mounted disc) names it
on standard error and ends with 11 where it would end with 0.

Real drives: each drive is reached through its /dev/sgN node, held exclusively. As root, a
drive being changed is held from the first command that changes it to the end of the run: the
kernel's CD-ROM driver is detached from it (and attached again afterwards), media polling is
off, and a drive whose disc is mounted is refused.

During an update the computer is held against sleep, idling into sleep and shutdown: a
systemd-logind inhibitor (mode block, who "Romlift", why the drive being written) from the
first command that changes a drive until the run ends. Where there is no system bus or no
logind (a container), the update goes on and says that the computer could not be held. A
check holds nothing.
)";

}  // namespace romlift::posix
