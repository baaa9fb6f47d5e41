#include "update/family_d.h"

#include <algorithm>

#include "drive/commands.h"
#include "package/copy_bytes.h"
#include "package/layout.h"

namespace romlift::update {

namespace {

constexpr std::string_view kStatusUpload = "Upload...";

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

// One block of the image from `imageOffset` to drive offset `driveOffset`.
bool sendBlock(UpdateRun& run, std::uint32_t imageOffset, std::uint32_t driveOffset,
               std::uint8_t control) {
  if (!copyBytes(run.package.imageArea(), imageOffset, kBlockSize, run.transport.transferBuffer)) {
    return false;
  }
  return writeBuffer(run.transport, kModeDownload, kBufferId, driveOffset, kBlockSize, control);
}

// The identification block goes to the drive with its three values as the offset bytes; the
// drive's answer does not matter.
void sendIdBlock(UpdateRun& run) {
  const std::optional<package::IdTriple> idBlock = run.package.idBlock(run.values.idBlockOffset);
  if (!idBlock) return;
  std::copy(idBlock->begin(), idBlock->end(), run.transport.transferBuffer.begin());
  writeBufferBytes(run.transport, kModeDownload, kBufferId, (*idBlock)[0], (*idBlock)[2],
                   (*idBlock)[4], package::kTripleSize, kControlIdBlock);
}

}  // namespace

Step uploadFamilyD(UpdateRun& run) {
  Window& window = run.host.window();
  const int timeout = static_cast<int>(run.values.commandTimeout);
  window.setProgressRange(0, timeout);
  window.setProgressPosition(0);
  window.setStatusText(kStatusUpload);

  if (run.packageIdValid) sendIdBlock(run);

  run.values.uploadLength = kUpperRegionEnd;
  run.values.uploadBlockSize = kBlockSize;
  const std::uint32_t upperBlocks = (kUpperRegionEnd - kUpperRegionStart) / kBlockSize;
  for (std::uint32_t k = 0; k < upperBlocks; ++k) {
    if (!sendBlock(run, kUpperRegionStart + k * kBlockSize, run.values.uploadStart + k * kBlockSize,
                   kControlUpperRegion)) {
      return endWith(run.host, Message::error973);
    }
  }
  window.setProgressPosition(timeout / 5);

  run.values.uploadLength = kMainRegionLength;
  run.values.uploadBlockSize = kBlockSize;
  run.uploadDone = 0;
  const std::uint32_t mainBlocks = kMainRegionLength / kBlockSize;
  for (std::uint32_t k = 0; k < mainBlocks; ++k) {
    const std::uint32_t offset = run.values.uploadStart + k * kBlockSize;
    if (!sendBlock(run, offset, offset, kControlMainRegion)) {
      return endWith(run.host, Message::error973);
    }
    run.uploadDone += kBlockSize;
    if (run.uploadDone == run.values.uploadLength / 2) {
      window.setProgressPosition(timeout / 3);
    } else if (run.uploadDone == kMainRegionLength) {
      window.setProgressPosition(window.progressMaximum() * 4 / 5);
    }
  }
  return Step::done;
}

}  // namespace romlift::update
