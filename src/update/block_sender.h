// The one loop that sends a region of the image in blocks and stops at the first refusal,
// used by every family, and the WRITE BUFFER block of families D and E.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "update/update_run.h"

namespace romlift::update {

// `length` bytes from image offset `imageStart` to drive offsets from `driveStart` on, in
// blocks of `blockSize` bytes. A remainder shorter than a block is left out, or sent as a
// shorter last block.
struct BlockRegion {
  enum class Remainder { leftOut, sentShort };

  std::uint32_t imageStart = 0;
  std::uint32_t driveStart = 0;
  std::uint32_t length = 0;
  std::uint32_t blockSize = 0;
  Remainder remainder = Remainder::leftOut;
};

// Sends one block; false when it did not reach the drive or the drive refused it.
using SendBlock =
    std::function<bool(std::uint32_t imageOffset, std::uint32_t driveOffset, std::uint32_t length)>;
// Told the bytes sent so far after each block.
using BlockSent = std::function<void(std::uint32_t sent)>;

// True when every block went; false at the first refusal, after which nothing more is sent. A
// block size of 0 sends nothing.
bool sendBlocks(const BlockRegion& region, const SendBlock& send, const BlockSent& sent = {});

// The `length` bytes of `source` from `offset` into the run's block buffer; empty when they are
// not all in `source`.
std::optional<std::span<std::uint8_t>> blockOf(UpdateRun& run, std::span<const std::uint8_t> source,
                                               std::uint32_t offset, std::uint32_t length);

// Records with the drive being updated the block it refused.
void noteRefusedBlock(UpdateRun& run, std::uint32_t driveOffset);

// Each block from the package's image area, then WRITE BUFFER of buffer 0 with `mode` and
// `control` to the block's drive offset.
SendBlock writeBufferBlocks(UpdateRun& run, DriveLink& drive, std::uint8_t mode,
                            std::uint8_t control);

}  // namespace romlift::update
