#include "update/family_a.h"

#include "drive/commands.h"
#include "update/vendor_upload.h"

namespace romlift::update {

namespace {
constexpr std::string_view kError979 = "Error 979!!!\nPlease contact your vendor immediately!";
constexpr std::int32_t kExitNotUpdated = 259;
}  // namespace

Step uploadFamilyA(UpdateRun& run) {
  if (refuseUnfitUpload(run, Family::A) == Step::stopped) return Step::stopped;
  prepareUploadDisplay(run);
  const auto source = prepareSourceImage(run);
  if (!source) return Step::stopped;
  if (uploadWholeBlocks(run, *source) == Step::stopped) return Step::stopped;

  if (programFlash(run.transport, run.package.flashOptions())) return Step::done;
  if (driveRunsPackageFirmware(run, VerifyWait::withMessages)) return Step::done;
  run.shell.setExitCode(kExitNotUpdated);
  return closeAfterFailedProgramming(run, kError979);
}

}  // namespace romlift::update
