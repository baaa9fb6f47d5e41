/*
 * Sends an image region to a drive block by block. sendBlocks walks the region through a SendBlock
 * callback, and writeBufferBlocks builds one that copies each block into the run's buffer, issues
 * WRITE BUFFER and records the refused offset on failure.
 */
#include "update/block_sender.h"

#include <algorithm>

#include "drive/commands.h"
#include "package/copy_bytes.h"

namespace romlift::update {

bool sendBlocks(const BlockRegion& region, const SendBlock& send, const BlockSent& sent) {
  const std::uint32_t size = region.blockSize;
  if (size == 0) return true;
  // Example: length 0x1000 with blocks of 0x300 gives end 0xF00 (five blocks) when leftOut;
  // sentShort keeps 0x1000, adding a last block of 0x100.
  const std::uint32_t end = region.remainder == BlockRegion::Remainder::sentShort
                                ? region.length
                                : region.length / size * size;
  std::uint32_t done = 0;
  while (done < end) {
    const std::uint32_t length = std::min(size, end - done);
    if (!send(region.imageStart + done, region.driveStart + done, length)) return false;
    done += length;
    if (sent) sent(done);
  }
  return true;
}

std::optional<std::span<std::uint8_t>> blockOf(UpdateRun& run, std::span<const std::uint8_t> source,
                                               std::uint32_t offset, std::uint32_t length) {
  // Returns a view of run.blockBytes, which the next copy overwrites.
  if (!copyBytes(source, offset, length, run.blockBytes)) return std::nullopt;
  return std::span(run.blockBytes).first(length);
}

void noteRefusedBlock(UpdateRun& run, std::uint32_t driveOffset) {
  if (run.updatingDrive) run.driveFacts[*run.updatingDrive].refusedBlock = driveOffset;
}

SendBlock writeBufferBlocks(UpdateRun& run, DriveLink& drive, std::uint8_t mode,
                            std::uint8_t control) {
  // Captures run and drive by reference, so the callback must not outlive them.
  return [&run, &drive, mode, control](std::uint32_t imageOffset, std::uint32_t driveOffset,
                                       std::uint32_t length) {
    constexpr std::uint8_t kBufferId = 0x00;
    const auto block = blockOf(run, run.package.imageArea(), imageOffset, length);
    if (block && writeBuffer(drive, mode, kBufferId, driveOffset, *block, control).good) {
      return true;
    }
    noteRefusedBlock(run, driveOffset);
    return false;
  };
}

}  // namespace romlift::update
