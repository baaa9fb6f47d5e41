#include "app/program.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "app/about.h"
#include "app/check_end.h"
#include "app/exit_report.h"
#include "app/output_places.h"
#include "app/run.h"
#include "app/run_report.h"
#include "app/sense_words.h"
#include "app/start_refusal.h"
#include "app/switches.h"
#include "app/unattended.h"
#include "app/unusable_drives.h"
#include "drive/discovery.h"
#include "package/layout.h"
#include "package/package.h"
#include "romlift/product.h"
#include "update/messages.h"

namespace romlift {

namespace {

constexpr const char* kInstanceTitle = ROMLIFT_APPLICATION_TITLE;
constexpr const char* kDamagedPackage = "The firmware package of this program is damaged.";

// A word before the run: a box for a person, one line on the error stream for everybody else.
void tell(Window& window, std::ostream& errors, bool nobodyLooks, const std::string& text,
          std::uint32_t flags) {
  if (nobodyLooks) {
    errors << app::boxLine(text, ROMLIFT_PRODUCT_NAME) << std::endl;
  } else {
    window.messageBox(text, ROMLIFT_PRODUCT_NAME, flags);
  }
}

// The report of a run that did not go ahead, for `reason`, where one is asked for.
void reportNotRun(System& system, Window& window, std::span<std::uint8_t> package,
                  const app::Switches& switches, const std::vector<std::string>& args,
                  std::ostream& output, std::ostream& errors, const FrontEndFacts& facts,
                  std::int32_t exitCode, const std::string& reason,
                  const std::optional<std::string>& said = std::nullopt) {
  if (!switches.reportPath || package.size() != package::kPackageFileSize) return;
  app::Run run(
      system, window,
      std::span<std::uint8_t, package::kPackageFileSize>(package.data(), package::kPackageFileSize),
      true, true, facts.route, facts.aspiTrace);
  app::RunReport report(run, switches, args, output, errors, facts);
  report.setNotRun(reason, said);
  report.write(exitCode, true);
}

// The session ends whatever the window answered: the program will not run on. Cut short while a
// drive is written, the run ends with the code of a drive that may not start, never with 0;
// otherwise it ends as if closed, and a drive updated before it (the restart question was
// showing) gives the code of an update, as after a refusal.
std::int32_t endForSession(app::Run& run, app::RunReport& report) {
  if (run.shell.driveBeingWritten()) {
    report.writeCutShort(kExitCutShort);
    return kExitCutShort;
  }
  const auto& facts = run.update.driveFacts;
  if (run.shell.exitCode() == update::kExitNothingDone &&
      std::any_of(facts.begin(), facts.end(), [](const auto& drive) { return drive.completed; })) {
    run.shell.setExitCode(*update::messageRow(update::Message::restart).exitCode);
  }
  run.shell.endRun();
  report.write(run.shell.exitCode(), true);
  return run.shell.exitCode();
}

}  // namespace

int refuseCommandLine(System& system, Window& window, std::span<std::uint8_t> package,
                      const std::vector<std::string>& args,
                      const std::optional<std::string>& reportPath, const std::string& why,
                      std::ostream& output, std::ostream& errors, const FrontEndFacts& facts) {
  app::Switches switches;
  switches.reportPath = reportPath;
  reportNotRun(system, window, package, switches, args, output, errors, facts, kExitNotStarted,
               "badArguments", why);
  return kExitNotStarted;
}

int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args) {
  return runProgram(system, window, package, args, std::cout, std::cerr);
}

int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args, std::ostream& errors) {
  return runProgram(system, window, package, args, std::cout, errors);
}

int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args, std::ostream& output, std::ostream& errors,
               const FrontEndFacts& facts) {
  const bool packageWhole = package.size() == package::kPackageFileSize;
  // Only read once the size is known to be whole.
  const auto bytes = [&package] {
    return std::span<std::uint8_t, package::kPackageFileSize>(package.data(),
                                                              package::kPackageFileSize);
  };
  std::optional<package::Package> record;
  if (packageWhole) record.emplace(bytes());
  // Without a package its default is unknown; the switches alone say whether a person looks.
  const app::Switches switches =
      app::readSwitches(args, record && record->unattendedDefault() != 0);
  // Nobody looks at an unattended run or a check, whatever started it.
  const bool nobodyLooks = switches.unattended || switches.check;

  // A mistyped switch may have meant "only look": nothing runs on a guess.
  if (switches.unknown) {
    const std::string why = "Unknown switch \"" + *switches.unknown +
                            "\"; nothing was done. Start " + ROMLIFT_PRODUCT_NAME +
                            " with /? for its switches.";
    tell(window, errors, nobodyLooks, why, kMbOk | kMbIconError);
    reportNotRun(system, window, package, switches, args, output, errors, facts, kExitNotStarted,
                 "badArguments", why);
    return kExitNotStarted;
  }
  if (switches.repeated) {
    tell(window, errors, nobodyLooks,
         "The switch \"" + *switches.repeated + "\" names a second place; nothing was done.",
         kMbOk | kMbIconError);
    return kExitNotStarted;
  }
  if (switches.help) {
    std::string text = app::kWindowsUsage;
    if (record) text = app::versionText(*record) + "\n" + text;
    tell(window, output, nobodyLooks, text, kMbOk | kMbIconInformation);
    return update::kExitNothingDone;
  }
  if (system.activateRunningInstance(kInstanceTitle)) {
    // The first copy goes on. Whoever started this one, a person or a deployment tool, must
    // not read its end as "nothing to update": the code says "retry later". "outfile" is left
    // alone, since the first copy may be writing the same file.
    errors << ROMLIFT_PRODUCT_NAME << ": another copy is running; this one did not run."
           << std::endl;
    reportNotRun(system, window, package, switches, args, output, errors, facts,
                 kExitAnotherCopyRunning, "anotherCopyRunning");
    return kExitAnotherCopyRunning;
  }
  if (!record) {
    if (nobodyLooks) {
      errors << app::boxLine(kDamagedPackage, std::nullopt) << std::endl;
    } else {
      window.messageBox(kDamagedPackage, std::nullopt, kMbOk | kMbIconError);
    }
    return update::kExitNothingDone;
  }
  if (const std::optional<std::string> clash =
          app::placesClash(switches, facts, aspiLibraryPath(system))) {
    errors << ROMLIFT_PRODUCT_NAME << ": " << *clash << "; nothing was done." << std::endl;
    return kExitNotStarted;
  }

  // A chosen drive that is not there, or an update on a low battery: refused by name.
  const app::StartCheck start = app::checkStart(system, switches, facts);
  if (start.refusal) {
    tell(window, errors, nobodyLooks, start.refusal->text, kMbOk | kMbIconError);
    reportNotRun(system, window, package, switches, args, output, errors, facts,
                 start.refusal->exitCode, start.refusal->reason, start.refusal->text);
    return start.refusal->exitCode;
  }

  std::unique_ptr<TextFile> reportFile;
  if (switches.reportToOutfile) reportFile = app::openOutfile(system);
  if (switches.hideMainWindow || nobodyLooks) window.setMainWindowHidden(true);
  if (record->exitLogDefault() != 0) {
    std::unique_ptr<TextFile> logFile;
    if (app::openExitCodeFile(system, logFile) == app::LogFileResult::noDirectory) return 0;
    reportFile = std::move(logFile);
  }
  window.setApplicationTitle(kInstanceTitle);

  std::int32_t exitCode = 0;
  {
    // An unattended run leaves the restart to its caller, as "/norestart" does.
    app::Run run(system, window, bytes(), switches.noRestart || switches.unattended, switches.check,
                 facts.route, facts.aspiTrace);
    if (start.chosen) {
      // The others are let go at once: nothing but discovery reaches them.
      run.drives.chosen = DriveInfo{start.chosen->hostAdapter, start.chosen->target};
      run.route.keepOnly({*run.drives.chosen});
    }
    run.hold.setNotice([&errors](const std::string& line) { errors << line << std::endl; });
    run.hold.setNodes([&facts](std::uint8_t hostAdapter, std::uint8_t target) {
      const auto place = facts.deviceAt ? facts.deviceAt(hostAdapter, target) : std::nullopt;
      return place ? place->node : std::string();
    });
    // A check asks nothing: its questions are answered without a word.
    if (nobodyLooks) {
      app::answerBoxesUnattended(run.shell, errors, !switches.check,
                                 [&run] { return app::senseInWords(run.devices.lastSense()); });
    }
    app::RunReport report(run, switches, args, output, errors, facts);
    // The report's place is tried before any drive is touched: a fleet's record is part of the
    // update. What it holds until the end says that the run has not ended.
    if (!report.writeStart()) {
      exitCode = kExitNotStarted;
    } else {
      // Written before anything that follows the run's end, a restart request included.
      run.shell.whenRunEnds([&report, &run, nobodyLooks] {
        run.hold.release();
        app::codeForDrivesLeft(run, nobodyLooks);
        report.write(run.shell.exitCode());
      });
      run.form.whenSessionEnds([&report, &run, &reportFile] {
        const std::int32_t code = endForSession(run, report);
        if (reportFile) app::writeExitCode(*reportFile, code);
        return code;
      });
      // With the report on standard output, the check's lines go to the error stream.
      std::ostream& checkLines = report.toOutput() ? errors : output;
      try {
        run.form.create();
        run.route.keepOnly(app::queuedDrives(run));
        if (switches.check) {
          app::finishCheck(run, checkLines);
        } else if (switches.unattended) {
          app::finishUnattended(run, errors);
        }
        window.runMessageLoop();
      } catch (const std::exception& error) {
        run.shell.messageBox(error.what(), kInstanceTitle, kMbOk | kMbIconError);
      }
      app::codeForDrivesLeft(run, nobodyLooks);
      exitCode = run.shell.exitCode();
      report.write(exitCode, true);
    }
  }
  if (reportFile) app::writeExitCode(*reportFile, exitCode);
  return exitCode;
}

}  // namespace romlift
