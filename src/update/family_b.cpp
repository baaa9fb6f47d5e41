#include "update/family_b.h"

#include "drive/commands.h"
#include "update/vendor_upload.h"

namespace romlift::update {

namespace {

constexpr std::uint32_t kRegionOnlyLength = 0x40000;
constexpr std::uint8_t kRegionOnlyOptions = 0x0C;
constexpr std::uint8_t kRegionStepOptions = 0x05;  // bit 0 or bit 2 asks for the region step
constexpr std::uint8_t kRegionProgramOption = 0x0C;
constexpr std::uint32_t kRegionStart = 0x1A0000;
constexpr std::uint32_t kRegionEnd = 0x1E0000;
constexpr std::uint32_t kMainImageLength = 0x1A0000;

// The second region's whole blocks to drive addresses from 0 on; a remainder shorter than a
// block is not sent.
Step regionStep(UpdateRun& run, DriveLink& drive, const package::ProcessValues& values,
                std::span<const std::uint8_t> source) {
  const BlockRegion region{kRegionStart, 0, kRegionEnd - kRegionStart, values.uploadBlockSize,
                           BlockRegion::Remainder::leftOut};
  if (uploadBlocks(run, drive, source, region) == Step::stopped) return Step::stopped;
  if (!programFlash(drive, kRegionProgramOption).good) {
    return endWith(run.host, Message::error972);
  }
  return Step::done;
}

// The main image in blocks to the drive addresses equal to their offsets; the last block is
// shorter when the block size does not divide the length.
Step mainImage(UpdateRun& run, DriveLink& drive, const package::ProcessValues& values,
               std::span<const std::uint8_t> source) {
  const std::uint32_t start = values.uploadStart;
  return uploadBlocks(
      run, drive, source,
      {start, start, kMainImageLength, values.uploadBlockSize, BlockRegion::Remainder::sentShort});
}

}  // namespace

Step uploadFamilyB(UpdateRun& run, PackageReading& reading, DriveLink& drive) {
  const package::ProcessValues& values = reading.values;
  if (refuseUnfitUpload(run, values, package::Family::B) == Step::stopped) return Step::stopped;
  prepareUploadDisplay(run, values);
  const auto source = prepareSourceImage(run, reading, drive);
  if (!source) return Step::stopped;

  if (values.uploadLength == kRegionOnlyLength) {
    run.regionOnly = true;
    run.package.setFlashOptions(kRegionOnlyOptions);
  }
  const std::uint8_t options = run.package.flashOptions();
  if ((options & kRegionStepOptions) != 0 &&
      regionStep(run, drive, values, *source) == Step::stopped) {
    return Step::stopped;
  }

  if (run.regionOnly) return Step::done;
  if (mainImage(run, drive, values, *source) == Step::stopped) return Step::stopped;

  if (programFlash(drive, static_cast<std::uint8_t>(options & kMainProgramOptionMask)).good) {
    return Step::done;
  }
  if (driveRunsPackageFirmware(run, drive, VerifyWait::withoutMessages)) return Step::done;
  return closeAfterFailedProgramming(run, Message::error981);
}

}  // namespace romlift::update
