#include "app/program.h"

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "app/check_end.h"
#include "app/exit_report.h"
#include "app/run.h"
#include "app/run_report.h"
#include "app/switches.h"
#include "app/unattended.h"
#include "app/unusable_drives.h"
#include "package/layout.h"
#include "package/package.h"
#include "romlift/product.h"

namespace romlift {

namespace {

constexpr const char* kInstanceTitle = ROMLIFT_APPLICATION_TITLE;
constexpr const char* kDamagedPackage = "The firmware package of this program is damaged.";

}  // namespace

int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args) {
  return runProgram(system, window, package, args, std::cout, std::cerr);
}

int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args, std::ostream& errors) {
  return runProgram(system, window, package, args, std::cout, errors);
}

int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args, std::ostream& output, std::ostream& errors) {
  if (system.activateRunningInstance(kInstanceTitle)) return 0;
  if (package.size() != package::kPackageFileSize) {
    // Without a package its default is unknown; the switches alone say whether a person looks.
    if (app::readSwitches(args, false).unattended) {
      errors << app::boxLine(kDamagedPackage, std::nullopt) << std::endl;
    } else {
      window.messageBox(kDamagedPackage, std::nullopt, kMbOk | kMbIconError);
    }
    return 0;
  }
  const std::span<std::uint8_t, package::kPackageFileSize> bytes(package.data(),
                                                                 package::kPackageFileSize);
  const package::Package record(bytes);
  const app::Switches switches = app::readSwitches(args, record.unattendedDefault() != 0);

  std::unique_ptr<TextFile> reportFile;
  if (switches.reportToOutfile) reportFile = app::openOutfile(system);
  // Nobody looks at an unattended run or a check, whatever started it.
  const bool nobodyLooks = switches.unattended || switches.check;
  if (switches.hideMainWindow || nobodyLooks) window.setMainWindowHidden(true);
  if (record.exitLogDefault() != 0) {
    std::unique_ptr<TextFile> logFile;
    if (app::openExitCodeFile(system, logFile) == app::LogFileResult::noDirectory) return 0;
    reportFile = std::move(logFile);
  }
  window.setApplicationTitle(kInstanceTitle);

  std::int32_t exitCode = 0;
  {
    // An unattended run leaves the restart to its caller, as "/norestart" does.
    app::Run run(system, window, bytes, switches.noRestart || switches.unattended, switches.check);
    if (nobodyLooks) app::answerBoxesUnattended(run.shell, errors);
    app::RunReport report(run, switches, args, errors);
    // Written before anything that follows the run's end, a restart request included.
    run.shell.whenRunEnds([&report, &run, nobodyLooks] {
      app::codeForUnusableDrives(run, nobodyLooks);
      report.write(run.shell.exitCode());
    });
    try {
      run.form.create();
      run.system.onlyDevicesNeeded(app::queuedDevices(run));
      if (switches.check) {
        app::finishCheck(run, output);
      } else if (switches.unattended) {
        app::finishUnattended(run, errors);
      }
      window.runMessageLoop();
    } catch (const std::exception& error) {
      run.shell.messageBox(error.what(), kInstanceTitle, kMbOk | kMbIconError);
    }
    app::codeForUnusableDrives(run, nobodyLooks);
    exitCode = run.shell.exitCode();
    report.write(exitCode);
  }
  if (reportFile) app::writeExitCode(*reportFile, exitCode);
  return exitCode;
}

}  // namespace romlift
