#include "update/family_e.h"

#include "drive/commands.h"
#include "package/model_table.h"
#include "update/block_sender.h"
#include "update/stop.h"
#include "update/unit_attention.h"
#include "update/upload_display.h"

namespace romlift::update {

namespace {

constexpr std::uint8_t kOptionMainControl = 0x01;  // flashOptions bit 0: control byte 80h
constexpr std::uint8_t kOptionBootStep = 0x02;     // flashOptions bit 1: boot step first

constexpr std::uint8_t kModeOpen = 0x01;
constexpr std::uint8_t kModeBlock = 0x06;
constexpr std::uint8_t kModeClose = 0x07;
constexpr std::uint8_t kBufferOpen = 0x01;
constexpr std::uint8_t kBufferData = 0x00;
constexpr std::uint8_t kControlPlain = 0x00;
constexpr std::uint8_t kControlBootStep = 0x40;
constexpr std::uint8_t kControlVendor = 0x80;
constexpr std::int32_t kBootStepWaitMs = 5000;

// Mode 07h ends the transfer: its refusal is a late failure with exit code 5.
Step closeTransfer(UpdateRun& run, std::uint8_t control) {
  if (writeBuffer(run.transport, kModeClose, kBufferData, 0, 0, control)) return Step::done;
  return endWith(run.host, Message::writeBuffer913);
}

// One block from offset 0 with control byte 40h, then a wait for the drive to restart.
Step bootStep(UpdateRun& run, const package::ProcessValues& values) {
  if (!writeBuffer(run.transport, kModeOpen, kBufferOpen, 0, 0, kControlPlain)) {
    return endWith(run.host, Message::writeBuffer911);
  }
  const std::uint32_t size = values.uploadBlockSize;
  if (!writeBufferBlocks(run, kModeBlock, kControlBootStep)(0, 0, size)) {
    return endWith(run.host, Message::writeBuffer912);
  }
  if (closeTransfer(run, kControlBootStep) == Step::stopped) return Step::stopped;
  run.host.waitWithMessages(kBootStepWaitMs);
  FormState& form = run.host.form();
  form.setProgressPosition(form.content().progressMaximum * 4 / 5);
  waitWhileUnitAttention(run);
  return Step::done;
}

}  // namespace

Step uploadFamilyE(UpdateRun& run, PackageReading& reading) {
  const package::ProcessValues& values = reading.values;
  prepareUploadDisplay(run, values);

  const std::uint8_t options = run.package.flashOptions();
  if (package::rulesOf(run.package.modelName()).bootStep && (options & kOptionBootStep) != 0) {
    if (bootStep(run, values) == Step::stopped) return Step::stopped;
  }

  const std::uint8_t control = (options & kOptionMainControl) != 0 ? kControlVendor : kControlPlain;
  if (!writeBuffer(run.transport, kModeOpen, kBufferOpen, 0, 0, kControlPlain)) {
    return endWith(run.host, Message::writeBuffer911);
  }
  const BlockRegion region{values.uploadStart, values.uploadStart, values.uploadLength,
                           values.uploadBlockSize, BlockRegion::Remainder::leftOut};
  if (!sendBlocks(region, writeBufferBlocks(run, kModeBlock, control))) {
    return endWith(run.host, Message::writeBuffer912);
  }
  return closeTransfer(run, control);
}

}  // namespace romlift::update
