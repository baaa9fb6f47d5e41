// The drive command set. Each command prepares the request, sets its direction, transfer
// length and 12 command bytes, runs it on drive `currentDrive` and returns the transport's
// result. Data read lands at the start of transferBuffer, which is cleared for it first; data
// written is taken from there, so the caller fills it first. A length or offset wider than the
// field that carries it is a failed command that is never sent: cutting it would move other bytes
// than the caller meant.
#pragma once

#include <cstdint>

#include "drive/transport.h"

namespace romlift {

// Lengths and control bytes the callers use.
inline constexpr std::uint8_t kInquiryLength = 96;
inline constexpr std::uint8_t kVendorInquiryControl = 0xC0;  // the two vendor bits
inline constexpr std::uint32_t kInfoBlockLength = 128;
inline constexpr std::uint32_t kVendorProbeLength = 128;

// INQUIRY (12h): A bytes in.
bool inquiry(Transport& transport, std::uint8_t allocationLength, std::uint8_t control);
// VENDOR INQUIRY: INQUIRY of 96 bytes with control byte C0h.
bool vendorInquiry(Transport& transport);
// TEST UNIT READY (00h): no data; after a failure `sense[2]` holds the sense key.
bool testUnitReady(Transport& transport);
// VENDOR PROBE (F3h/0Eh/02h): 128 bytes in.
bool vendorProbe(Transport& transport);
// VENDOR QUERY (F3h/0Fh/00h): N bytes in.
bool vendorQuery(Transport& transport, std::uint32_t length);
// WRITE INFO BLOCK (F3h/0Fh/01h): N bytes of block B out.
bool writeInfoBlock(Transport& transport, std::uint32_t length, std::uint16_t block);
// READ INFO BLOCK (F3h/0Fh/02h): the 128 bytes of block B in.
bool readInfoBlock(Transport& transport, std::uint16_t block);
// PROGRAM FLASH (F3h/0Fh/80h): sets longOperation, so it runs on the worker thread; the flag
// stays set until the flash procedure clears it.
bool programFlash(Transport& transport, std::uint8_t option);
// UPLOAD BLOCK (F3h/0Fh/82h): N bytes out to drive address D.
bool uploadBlock(Transport& transport, std::uint32_t driveAddress, std::uint32_t length,
                 std::uint8_t optionP, std::uint8_t optionQ);
// WRITE BUFFER (3Bh), offset form: a 24-bit offset in bytes 3 to 5. Out even when N is 0.
bool writeBuffer(Transport& transport, std::uint8_t mode, std::uint8_t bufferId,
                 std::uint32_t offset, std::uint32_t length, std::uint8_t control);
// WRITE BUFFER (3Bh), byte form: three caller-given bytes in bytes 3 to 5.
bool writeBufferBytes(Transport& transport, std::uint8_t mode, std::uint8_t bufferId,
                      std::uint8_t offset2, std::uint8_t offset1, std::uint8_t offset0,
                      std::uint32_t length, std::uint8_t control);

}  // namespace romlift
