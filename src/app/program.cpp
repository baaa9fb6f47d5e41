#include "app/program.h"

#include <exception>
#include <memory>
#include <optional>

#include "app/exit_report.h"
#include "app/run.h"
#include "app/switches.h"
#include "package/layout.h"
#include "package/package.h"

namespace romlift {

namespace {

constexpr const char* kInstanceTitle = "KTV Firmlane";
constexpr const char* kDamagedPackage = "The firmware package of this program is damaged.";

}  // namespace

int runProgram(System& system, Window& window, std::span<std::uint8_t> package,
               const std::vector<std::string>& args) {
  if (system.activateRunningInstance(kInstanceTitle)) return 0;
  if (package.size() != package::kPackageFileSize) {
    window.messageBox(kDamagedPackage, std::nullopt, kMbOk | kMbIconError);
    return 0;
  }
  const std::span<std::uint8_t, package::kPackageFileSize> bytes(package.data(),
                                                                 package::kPackageFileSize);
  const package::Package record(bytes);
  const app::Switches switches = app::readSwitches(args, record.unattendedDefault() != 0);

  std::unique_ptr<TextFile> reportFile;
  if (switches.reportToOutfile) reportFile = app::openOutfile(system);
  if (switches.hideMainWindow) window.setMainWindowHidden(true);
  if (record.exitLogDefault() != 0) {
    std::unique_ptr<TextFile> logFile;
    if (app::openExitCodeFile(system, logFile) == app::LogFileResult::noDirectory) return 0;
    reportFile = std::move(logFile);
  }
  window.setApplicationTitle(kInstanceTitle);

  std::int32_t exitCode = 0;
  {
    app::Run run(system, window, bytes, switches.noRestart);
    try {
      run.form.create();
      window.runMessageLoop();
    } catch (const std::exception& error) {
      window.messageBox(error.what(), kInstanceTitle, kMbOk | kMbIconError);
    }
    exitCode = run.shell.exitCode();
  }
  if (reportFile) app::writeExitCode(*reportFile, exitCode);
  return exitCode;
}

}  // namespace romlift
