/*
 * Decides before any drive is touched whether the run may start: a /drive= choice needs a front
 * end that names drives and must resolve to an address, and an update that is not allowed on
 * battery is refused when the power state gives a reason.
 */
#include "app/start_refusal.h"

#include "app/drive_choice.h"
#include "app/machine_hold.h"

namespace romlift::app {

StartCheck checkStart(System& system, const Switches& switches, const FrontEndFacts& facts) {
  StartCheck start;
  // Drive refusals return at once, so the battery is not looked at for them.
  if (switches.drive && !facts.drivesNamed) {
    start.refusal = StartRefusal{kExitNotStarted, "driveNotFound",
                                 "Nothing was done: this program cannot choose one drive yet; run "
                                 "it without /drive=."};
    return start;
  }
  if (switches.drive) {
    const DriveChoice choice = chooseDrive(
        *switches.drive, facts.choosableDrives,
        facts.route != nullptr ? facts.route->unusableDrives() : std::vector<UnusableDrive>{});
    if (!choice.address) {
      start.refusal = StartRefusal{kExitNotStarted, "driveNotFound",
                                   "Nothing was done: " + choice.problem + "."};
      return start;
    }
    start.chosen = choice.address;
  }
  // A check changes nothing, so the battery matters only to an update.
  if (!switches.check && !switches.onBattery) {
    if (const std::optional<std::string> why = batteryRefusal(system.powerState())) {
      start.refusal = StartRefusal{kExitOnBattery, "onBattery", *why};
    }
  }
  return start;
}

}  // namespace romlift::app
