#include "update/block_sender.h"

#include <algorithm>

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

}  // namespace romlift::update
