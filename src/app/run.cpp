/*
 * Assembles one run's parts around a single route: the one the front end gave, or an ASPI route
 * the run owns. It ties the reporter's change notice to the machine hold, and the route's release
 * to the shell's end and to the run's destruction.
 */
#include "app/run.h"

#include <string>

#include "drive/aspi_route.h"

namespace romlift::app {

namespace {

Route& routeOf(std::unique_ptr<Route>& own, Route* given, System& system, const DriveTable& drives,
               AspiInterposer* aspiTrace) {
  // A route from the front end stays the front end's, and ownRoute stays empty.
  if (given != nullptr) return *given;
  own = std::make_unique<AspiRoute>(system, drives, aspiTrace);
  return *own;
}

}  // namespace

Run::Run(System& hostSystem, Window& view,
         std::span<std::uint8_t, package::kPackageFileSize> packageBytes, bool noRestart,
         bool checkOnly, Route* givenRoute, AspiInterposer* aspiTrace)
    : system(hostSystem),
      hold(hostSystem),
      formState(view),
      route(routeOf(ownRoute, givenRoute, hostSystem, drives, aspiTrace)),
      package(packageBytes),
      shell(formState, hostSystem, [this] { route.release(); }),
      reporter(formState, shell),
      devices(hostSystem, route, drives, reporter),
      update(shell, reporter, devices, route, drives, package, noRestart, checkOnly),
      form(update, formState) {
  reporter.whenChangeStarts([this](std::uint8_t drive) {
    const DriveInfo& address = drives.drives[drive];
    const update::DriveFacts& facts = update.driveFacts[drive];
    const std::string node = hold.nodeOf(address.hostAdapter, address.target);
    // For adapter 1 and target 0 with a known node, the reason reads "drive 1:0 (V P, /dev/sg1)";
    // without a node, the part after the comma is left out.
    hold.driveChanging("drive " + std::to_string(address.hostAdapter) + ":" +
                       std::to_string(address.target) + " (" + facts.vendor + " " + facts.product +
                       (node.empty() ? "" : ", " + node) + ")");
  });
}

std::vector<UnusableDrive> Run::unusableDrives() const {
  // A run with a chosen drive reports none, since the other drives were let go.
  if (drives.chosen) return {};
  return route.unusableDrives();
}

// A run that ends without its window's help (an error escaping the loop) still lets the drives
// go; releasing twice does nothing.
Run::~Run() {
  route.release();
}

}  // namespace romlift::app
