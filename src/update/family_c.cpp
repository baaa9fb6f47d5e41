#include "update/family_c.h"

#include "drive/commands.h"
#include "update/vendor_upload.h"

namespace romlift::update {

Step uploadFamilyC(UpdateRun& run, PackageReading& reading) {
  if (refuseUnfitUpload(run, reading.values, package::Family::C) == Step::stopped)
    return Step::stopped;
  prepareUploadDisplay(run, reading.values);
  if (uploadWholeBlocks(run, reading.values, run.package.imageArea()) == Step::stopped) {
    return Step::stopped;
  }

  const auto option =
      static_cast<std::uint8_t>(run.package.flashOptions() & kMainProgramOptionMask);
  if (programFlash(run.transport, option)) return Step::done;
  if (driveRunsPackageFirmware(run, VerifyWait::withoutMessages)) return Step::done;
  return closeAfterFailedProgramming(run, Message::error981);
}

}  // namespace romlift::update
