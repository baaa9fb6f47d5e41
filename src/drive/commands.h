// The drive command set. Each command is built here, its bytes laid out as the drive's tables
// give them, and sent to one drive; a command that reads gives its typed answer only when it
// completed, and a command that writes takes the bytes it sends from its caller. A length or
// offset wider than the field that carries it is a failed command that is never sent: cutting it
// would move other bytes than the caller meant.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "drive/answers.h"
#include "drive/device.h"

namespace romlift {

// Lengths and control bytes the callers use.
inline constexpr std::uint8_t kInquiryLength = 96;
inline constexpr std::uint8_t kVendorInquiryControl = 0xC0;  // the two vendor bits
inline constexpr std::uint32_t kVendorProbeLength = 128;

// One drive as a run's commands reach it: its device, the time-out every command carries, and
// whether its commands run under the long wait. Programming sets that and it stays set until
// the drive is back, so every command in between waits as long as programming may take.
struct DriveLink {
  Device& device;
  std::chrono::seconds timeout{0};
  bool longWait = false;
};

// A command's outcome and, for one that completed, what it read.
template <typename Answer>
struct Reply {
  Outcome outcome;
  std::optional<Answer> answer;
};

// INQUIRY (12h): A bytes in.
Reply<InquiryAnswer> inquiry(DriveLink& drive, std::uint8_t allocationLength, std::uint8_t control);
// VENDOR INQUIRY: INQUIRY of 96 bytes with control byte C0h.
Reply<InquiryAnswer> vendorInquiry(DriveLink& drive);
// TEST UNIT READY (00h): no data; a failure's sense tells a unit attention.
Outcome testUnitReady(DriveLink& drive);
// VENDOR PROBE (F3h/0Eh/02h): 128 bytes in, of which nothing is read.
Outcome vendorProbe(DriveLink& drive);
// VENDOR QUERY (F3h/0Fh/00h): N bytes in, of which nothing is read.
Outcome vendorQuery(DriveLink& drive, std::uint32_t length);
// WRITE INFO BLOCK (F3h/0Fh/01h): all of `block` out as block B.
Outcome writeInfoBlock(DriveLink& drive, const InfoBlock& block, std::uint16_t number);
// READ INFO BLOCK (F3h/0Fh/02h): the 128 bytes of block B in.
Reply<InfoBlock> readInfoBlock(DriveLink& drive, std::uint16_t number);
// PROGRAM FLASH (F3h/0Fh/80h): sets the link's long wait first, so it and every later command
// runs under it until the caller clears it.
Outcome programFlash(DriveLink& drive, std::uint8_t option);
// UPLOAD BLOCK (F3h/0Fh/82h): the bytes of `data` out to drive address D.
Outcome uploadBlock(DriveLink& drive, std::uint32_t driveAddress, std::span<std::uint8_t> data,
                    std::uint8_t optionP, std::uint8_t optionQ);
// WRITE BUFFER (3Bh), offset form: a 24-bit offset in bytes 3 to 5. Out even when empty.
Outcome writeBuffer(DriveLink& drive, std::uint8_t mode, std::uint8_t bufferId,
                    std::uint32_t offset, std::span<std::uint8_t> data, std::uint8_t control);
// WRITE BUFFER (3Bh), byte form: three caller-given bytes in bytes 3 to 5.
Outcome writeBufferBytes(DriveLink& drive, std::uint8_t mode, std::uint8_t bufferId,
                         std::uint8_t offset2, std::uint8_t offset1, std::uint8_t offset0,
                         std::span<std::uint8_t> data, std::uint8_t control);

}  // namespace romlift
