/*
 * Runs family A's upload: unfit packages are refused, the display and source image are prepared,
 * and whole blocks are sent. Then flash is programmed, and a failed programming is accepted when
 * the drive already runs the package firmware.
 */
#include "update/family_a.h"

#include "drive/commands.h"
#include "update/vendor_upload.h"

namespace romlift::update {

Step uploadFamilyA(UpdateRun& run, PackageReading& reading, DriveLink& drive) {
  if (refuseUnfitUpload(run, reading.values, package::Family::A) == Step::stopped)
    return Step::stopped;
  prepareUploadDisplay(run, reading.values);
  const auto source = prepareSourceImage(run, reading, drive);
  if (!source) return Step::stopped;
  if (uploadWholeBlocks(run, drive, reading.values, *source) == Step::stopped) {
    return Step::stopped;
  }

  if (programFlash(drive, run.package.flashOptions()).good) return Step::done;
  // Verification here waits with messages, unlike families B and C.
  if (driveRunsPackageFirmware(run, drive, VerifyWait::withMessages)) return Step::done;
  return closeAfterFailedProgramming(run, Message::error979);
}

}  // namespace romlift::update
