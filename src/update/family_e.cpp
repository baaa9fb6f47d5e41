/*
 * Uploads the firmware image to a family E drive. The image is sent between an opening mode-01h
 * command and a closing mode-07h command, in mode-06h blocks of the package's block size, from
 * uploadStart. A boot step can run first. It is a complete open, one block and close with control
 * 40h, followed by a wait and a wait while the drive reports unit attention. Each failing command
 * ends the run through endWith with its own message: 911 for open, 912 for a block and 913 for
 * close.
 */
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
// The wait after the boot step's close, in milliseconds. During it, waitWithMessages keeps the
// window answering.
constexpr std::int32_t kBootStepWaitMs = 5000;

// Mode 07h ends the transfer: its refusal is a late failure with exit code 5.
Step closeTransfer(UpdateRun& run, DriveLink& drive, std::uint8_t control) {
  // Sends no data at offset 0. The control byte is the one its blocks used: 40h after the boot
  // step, the chosen main control otherwise.
  if (writeBuffer(drive, kModeClose, kBufferData, 0, {}, control).good) return Step::done;
  return endWith(run.host, Message::writeBuffer913);
}

// One block from offset 0 with control byte 40h, then a wait for the drive to restart.
Step bootStep(UpdateRun& run, DriveLink& drive, const package::ProcessValues& values) {
  if (!writeBuffer(drive, kModeOpen, kBufferOpen, 0, {}, kControlPlain).good) {
    return endWith(run.host, Message::writeBuffer911);
  }
  const std::uint32_t size = values.uploadBlockSize;
  // The block writer is called once, with image and drive offset 0 and one block size, so only the
  // image's first block goes out.
  if (!writeBufferBlocks(run, drive, kModeBlock, kControlBootStep)(0, 0, size)) {
    return endWith(run.host, Message::writeBuffer912);
  }
  // Any result other than Step::stopped lets the wait and the unit-attention check follow.
  if (closeTransfer(run, drive, kControlBootStep) == Step::stopped) return Step::stopped;
  run.host.waitWithMessages(kBootStepWaitMs);
  run.reporter.progressAt(4, 5);
  waitWhileUnitAttention(run, drive);
  return Step::done;
}

}  // namespace

Step uploadFamilyE(UpdateRun& run, PackageReading& reading, DriveLink& drive) {
  const package::ProcessValues& values = reading.values;
  prepareUploadDisplay(run, values);

  const std::uint8_t options = run.package.flashOptions();
  // The boot step needs both the model's table rule and bit 1 of flashOptions. For example,
  // options 03h with the rule set runs it and also picks control 80h below.
  if (package::rulesOf(run.package.modelName()).bootStep && (options & kOptionBootStep) != 0) {
    if (bootStep(run, drive, values) == Step::stopped) return Step::stopped;
  }

  // Only bit 0 decides: options 01h or 03h give 80h, and 00h or 02h give 00h. The opening command
  // always uses 00h.
  const std::uint8_t control = (options & kOptionMainControl) != 0 ? kControlVendor : kControlPlain;
  if (!writeBuffer(drive, kModeOpen, kBufferOpen, 0, {}, kControlPlain).good) {
    return endWith(run.host, Message::writeBuffer911);
  }
  // Image offset and drive offset are both uploadStart, so each block lands at the offset it has
  // in the image.
  const BlockRegion region{values.uploadStart, values.uploadStart, values.uploadLength,
                           values.uploadBlockSize, BlockRegion::Remainder::leftOut};
  if (!sendBlocks(region, writeBufferBlocks(run, drive, kModeBlock, control))) {
    return endWith(run.host, Message::writeBuffer912);
  }
  return closeTransfer(run, drive, control);
}

}  // namespace romlift::update
