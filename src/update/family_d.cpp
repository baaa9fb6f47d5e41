#include "update/family_d.h"

#include <algorithm>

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
void sendIdBlock(UpdateRun& run, const package::ProcessValues& values) {
  const std::optional<package::IdTriple> idBlock = run.package.idBlock(values.idBlockOffset);
  if (!idBlock) return;
  std::copy(idBlock->begin(), idBlock->end(), run.transport.transferBuffer.begin());
  writeBufferBytes(run.transport, kModeDownload, kBufferId, (*idBlock)[0], (*idBlock)[2],
                   (*idBlock)[4], package::kTripleSize, kControlIdBlock);
}

}  // namespace

Step uploadFamilyD(UpdateRun& run, PackageReading& reading) {
  FormState& form = run.host.form();
  const int timeout = static_cast<int>(reading.values.commandTimeout);
  form.setProgressRange(0, timeout);
  form.setProgressPosition(0);
  form.setStatusText(kStatusUpload);

  if (reading.idValid) sendIdBlock(run, reading.values);

  const std::uint32_t start = reading.values.uploadStart;
  const BlockRegion upper{kUpperRegionStart, start, kUpperRegionEnd - kUpperRegionStart, kBlockSize,
                          BlockRegion::Remainder::leftOut};
  if (!sendBlocks(upper, writeBufferBlocks(run, kModeDownload, kControlUpperRegion))) {
    return endWith(run.host, Message::error973);
  }
  form.setProgressPosition(timeout / 5);

  const BlockRegion mainRegion{start, start, kMainRegionLength, kBlockSize,
                               BlockRegion::Remainder::leftOut};
  const auto progress = [&form, timeout](std::uint32_t sent) {
    if (sent == kMainRegionLength / 2) {
      form.setProgressPosition(timeout / 3);
    } else if (sent == kMainRegionLength) {
      form.setProgressPosition(form.content().progressMaximum * 4 / 5);
    }
  };
  if (!sendBlocks(mainRegion, writeBufferBlocks(run, kModeDownload, kControlMainRegion),
                  progress)) {
    return endWith(run.host, Message::error973);
  }
  return Step::done;
}

}  // namespace romlift::update
