/*
 * Runs family C's upload: unfit packages are refused, the raw image area is sent in whole blocks
 * without a prepared source image, and flash is programmed with the masked options.
 */
#include "update/family_c.h"

#include "drive/commands.h"
#include "update/vendor_upload.h"

namespace romlift::update {

Step uploadFamilyC(UpdateRun& run, PackageReading& reading, DriveLink& drive) {
  if (refuseUnfitUpload(run, reading.values, package::Family::C) == Step::stopped)
    return Step::stopped;
  prepareUploadDisplay(run, reading.values);
  if (uploadWholeBlocks(run, drive, reading.values, run.package.imageArea()) == Step::stopped) {
    return Step::stopped;
  }

  // The mask applies to this command only; the package's flashOptions are not changed.
  const auto option =
      static_cast<std::uint8_t>(run.package.flashOptions() & kMainProgramOptionMask);
  if (programFlash(drive, option).good) return Step::done;
  if (driveRunsPackageFirmware(run, drive, VerifyWait::withoutMessages)) return Step::done;
  return closeAfterFailedProgramming(run, Message::error981);
}

}  // namespace romlift::update
