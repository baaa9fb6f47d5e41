#include "update/family_d.h"

#include "drive/commands.h"
#include "package/layout.h"
#include "update/block_sender.h"
#include "update/upload_display.h"

namespace romlift::update {

namespace {

constexpr std::uint8_t kModeDownload = 0x05;
constexpr std::uint8_t kBufferId = 0x00;
constexpr std::uint8_t kControlIdBlock = 0xC0;
constexpr std::uint8_t kControlUpperRegion = 0x00;
constexpr std::uint8_t kControlMainRegion = 0x40;

constexpr std::uint32_t kBlockSize = 0x2000;
// Upper region: image 170000h-1EFFFFh to drive offsets uploadStart on.
constexpr std::uint32_t kUpperRegionStart = 0x170000;
constexpr std::uint32_t kUpperRegionEnd = 0x1F0000;
// Main region: image uploadStart on, 170000h bytes, to the same drive offsets.
constexpr std::uint32_t kMainRegionLength = 0x170000;

// The identification block goes to the drive with its three values as the offset bytes; the
// drive's answer does not matter.
void sendIdBlock(UpdateRun& run, DriveLink& drive, const package::ProcessValues& values) {
  std::optional<package::IdTriple> idBlock = run.package.idBlock(values.idBlockOffset);
  if (!idBlock) return;
  writeBufferBytes(drive, kModeDownload, kBufferId, (*idBlock)[0], (*idBlock)[2], (*idBlock)[4],
                   *idBlock, kControlIdBlock);
}

}  // namespace

Step uploadFamilyD(UpdateRun& run, PackageReading& reading, DriveLink& drive) {
  Reporter& reporter = run.reporter;
  prepareUploadDisplay(run, reading.values);
  reporter.progressAt(0, 1);

  if (reading.idValid) sendIdBlock(run, drive, reading.values);

  const std::uint32_t start = reading.values.uploadStart;
  const BlockRegion upper{kUpperRegionStart, start, kUpperRegionEnd - kUpperRegionStart, kBlockSize,
                          BlockRegion::Remainder::leftOut};
  if (!sendBlocks(upper, writeBufferBlocks(run, drive, kModeDownload, kControlUpperRegion))) {
    return endWith(run.host, Message::error973);
  }
  reporter.progressAt(1, 5);

  const BlockRegion mainRegion{start, start, kMainRegionLength, kBlockSize,
                               BlockRegion::Remainder::leftOut};
  const auto progress = [&reporter](std::uint32_t sent) {
    if (sent == kMainRegionLength / 2) {
      reporter.progressAt(1, 3);
    } else if (sent == kMainRegionLength) {
      reporter.progressAt(4, 5);
    }
  };
  if (!sendBlocks(mainRegion, writeBufferBlocks(run, drive, kModeDownload, kControlMainRegion),
                  progress)) {
    return endWith(run.host, Message::error973);
  }
  return Step::done;
}

}  // namespace romlift::update
