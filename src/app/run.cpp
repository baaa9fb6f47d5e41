#include "app/run.h"

#include <string>

namespace romlift::app {

Run::Run(System& hostSystem, Window& view,
         std::span<std::uint8_t, package::kPackageFileSize> packageBytes, bool noRestart,
         bool checkOnly)
    : system(hostSystem),
      hold(hostSystem),
      formState(view),
      package(packageBytes),
      shell(formState, hostSystem, [this] { releaseAspiLibrary(system, aspi); }),
      reporter(formState, shell),
      devices(hostSystem, aspi, drives, reporter),
      update(shell, reporter, devices, aspi, drives, package, noRestart, checkOnly),
      form(update, formState) {
  reporter.whenChangeStarts([this](std::uint8_t drive) {
    const DriveInfo& address = drives.drives[drive];
    const update::DriveFacts& facts = update.driveFacts[drive];
    const std::string node = hold.nodeOf(address.hostAdapter, address.target);
    hold.driveChanging("drive " + std::to_string(address.hostAdapter) + ":" +
                       std::to_string(address.target) + " (" + facts.vendor + " " + facts.product +
                       (node.empty() ? "" : ", " + node) + ")");
  });
}

// A run that ends without its window's help (an error escaping the loop) still lets go of the
// library; releasing twice does nothing.
Run::~Run() {
  releaseAspiLibrary(system, aspi);
}

}  // namespace romlift::app
