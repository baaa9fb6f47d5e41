#include "update/block_sender.h"

#include <algorithm>

#include "drive/commands.h"
#include "package/copy_bytes.h"

namespace romlift::update {

bool sendBlocks(const BlockRegion& region, const SendBlock& send, const BlockSent& sent) {
  const std::uint32_t size = region.blockSize;
  if (size == 0) return true;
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

SendBlock writeBufferBlocks(UpdateRun& run, std::uint8_t mode, std::uint8_t control) {
  return [&run, mode, control](std::uint32_t imageOffset, std::uint32_t driveOffset,
                               std::uint32_t length) {
    constexpr std::uint8_t kBufferId = 0x00;
    if (!copyBytes(run.package.imageArea(), imageOffset, length, run.transport.transferBuffer)) {
      return false;
    }
    return writeBuffer(run.transport, mode, kBufferId, driveOffset, length, control);
  };
}

}  // namespace romlift::update
