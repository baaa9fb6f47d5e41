// What the upload sequences of families A, B and C share: the image goes to the drive block by
// block with UPLOAD BLOCK, and one PROGRAM FLASH has the drive write what it received. Families
// A and B take the image from the drive's entry of a compressed package when the package is one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "package/model_table.h"
#include "update/block_sender.h"
#include "update/package_reading.h"
#include "update/update_run.h"
#include "update/upload_display.h"

namespace romlift::update {

// Families B and C program the main image with option bits 2 and 3 cleared (those bits choose
// family B's region).
inline constexpr std::uint8_t kMainProgramOptionMask = 0xF3;

// Refuses, before anything is sent, a package whose upload this family cannot send as it
// stands (no block size, or a range past the image); the sequences' block arithmetic relies on
// it. Shows the refusal and stops.
Step refuseUnfitUpload(UpdateRun& run, const package::ProcessValues& values,
                       package::Family family);

// The image the blocks come from. For a compressed package: the drive's entry, chosen by the
// identification values in the drive's information block 7, expanded into decodedImage and
// passed through the 16-bit check; empty after a refusal, which has stopped the run. For a raw
// image: the image area.
std::optional<std::span<const std::uint8_t>> prepareSourceImage(UpdateRun& run,
                                                                PackageReading& reading,
                                                                DriveLink& drive);

// One block: `length` bytes of `source` from `offset`, then UPLOAD BLOCK to `driveAddress`.
// False when the drive refused it (or the bytes are not in `source`).
bool sendUploadBlock(UpdateRun& run, DriveLink& drive, std::span<const std::uint8_t> source,
                     std::uint32_t offset, std::uint32_t driveAddress, std::uint32_t length);

// UPLOAD BLOCK of each block of `region`; a refused block ends in Error 911.
Step uploadBlocks(UpdateRun& run, DriveLink& drive, std::span<const std::uint8_t> source,
                  const BlockRegion& region);

// Families A and C: the whole blocks of uploadLength from uploadStart on, each to the drive
// address equal to its offset; a remainder shorter than a block is not sent. A refused block
// ends in Error 911.
Step uploadWholeBlocks(UpdateRun& run, DriveLink& drive, const package::ProcessValues& values,
                       std::span<const std::uint8_t> source);

// After a PROGRAM FLASH that failed or outlasted its time limit the drive may still have
// programmed the firmware: after 3 seconds, true when INQUIRY reports firmwareVersion as the
// drive's revision. Family A lets the window handle its messages during the wait; B and C do
// not.
enum class VerifyWait { withMessages, withoutMessages };
bool driveRunsPackageFirmware(UpdateRun& run, DriveLink& drive, VerifyWait wait);

// The drive does not run the new firmware after a failed programming: the box of `message`,
// the main window closed, and the stop.
Step closeAfterFailedProgramming(UpdateRun& run, Message message);

}  // namespace romlift::update
