#include "app/unusable_drives.h"

#include "update/messages.h"

namespace romlift::app {

std::vector<AspiDeviceAddress> queuedDevices(const Run& run) {
  std::vector<AspiDeviceAddress> queued;
  for (std::uint8_t index = 0; index < run.drives.driveCount; ++index) {
    if (!run.update.driveFacts[index].queued) continue;
    queued.push_back({run.drives.drives[index].hostAdapter, run.drives.drives[index].target, 0});
  }
  return queued;
}

void codeForUnusableDrives(Run& run, bool nobodyLooks) {
  if (!nobodyLooks || run.shell.exitCode() != update::kExitNothingDone) return;
  if (!run.system.unusableDrives().empty()) run.shell.setExitCode(update::kExitCheckNotJudged);
}

}  // namespace romlift::app
