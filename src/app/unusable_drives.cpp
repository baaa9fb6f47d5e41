/*
 * Lists the drives identification queued and, for a run nobody watches, replaces an exit code of
 * nothing done with a code that tells what the run left.
 */
#include "app/unusable_drives.h"

#include "update/drives_left.h"
#include "update/messages.h"

namespace romlift::app {

std::vector<DriveInfo> queuedDrives(const Run& run) {
  std::vector<DriveInfo> queued;
  for (std::uint8_t index = 0; index < run.drives.driveCount; ++index) {
    if (run.update.driveFacts[index].queued) queued.push_back(run.drives.drives[index]);
  }
  return queued;
}

void codeForDrivesLeft(Run& run, bool nobodyLooks) {
  // Leave the code alone when a person watched, or when the run already set a code other than
  // kExitNothingDone.
  if (!nobodyLooks || run.shell.exitCode() != update::kExitNothingDone) return;
  if (const std::optional<std::int32_t> code = update::codeForDrivesLeft(run.update)) {
    run.shell.setExitCode(*code);
  } else if (!run.unusableDrives().empty()) {
    run.shell.setExitCode(update::kExitCheckNotJudged);
  }
}

}  // namespace romlift::app
