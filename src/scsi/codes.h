// The SCSI words the program speaks, named once: the operation codes and vendor functions it
// sends, the status bytes and sense keys it reads, and the one rule for which commands change a
// drive. Every route's guard, the command set, the trace and the tests read them from here, so
// no two of them can disagree on what writes to a drive.
#pragma once

#include <cstdint>
#include <span>

namespace romlift::scsi {

// Operation codes (command byte 0).
inline constexpr std::uint8_t kTestUnitReady = 0x00;
inline constexpr std::uint8_t kInquiry = 0x12;
inline constexpr std::uint8_t kWriteBuffer = 0x3B;
inline constexpr std::uint8_t kFirstVendorOpcode = 0xC0;  // C0h-FFh: the maker's own commands
inline constexpr std::uint8_t kVendor = 0xF3;

// The vendor command's group (byte 1) and function (byte 2).
inline constexpr std::uint8_t kGroupProbe = 0x0E;
inline constexpr std::uint8_t kGroupFlash = 0x0F;
inline constexpr std::uint8_t kFnProbe = 0x02;
inline constexpr std::uint8_t kFnQuery = 0x00;
inline constexpr std::uint8_t kFnWriteInfoBlock = 0x01;
inline constexpr std::uint8_t kFnReadInfoBlock = 0x02;
inline constexpr std::uint8_t kFnProgramFlash = 0x80;
inline constexpr std::uint8_t kFnUploadBlock = 0x82;

// INQUIRY: byte 1 bit 0 asks for a page (EVPD), the vendor bits of the control byte (byte 5)
// for the maker's form of the answer.
inline constexpr std::size_t kInquiryControlByte = 5;
inline constexpr std::uint8_t kEvpdBit = 0x01;
inline constexpr std::uint8_t kVendorControlBits = 0xC0;

// Status bytes.
inline constexpr std::uint8_t kGood = 0x00;
inline constexpr std::uint8_t kCheckCondition = 0x02;

// Sense keys.
inline constexpr std::uint8_t kNoSense = 0x0;
inline constexpr std::uint8_t kIllegalRequest = 0x5;
inline constexpr std::uint8_t kUnitAttention = 0x6;

// Whether a command writes to the drive: WRITE BUFFER in every mode, and the vendor commands
// that write an information block, upload a block or program the flash. Every other command the
// program sends only reads.
constexpr bool changesDrive(std::span<const std::uint8_t> cdb) {
  if (cdb.empty()) return false;
  if (cdb[0] == kWriteBuffer) return true;
  if (cdb.size() < 3 || cdb[0] != kVendor || cdb[1] != kGroupFlash) return false;
  return cdb[2] == kFnWriteInfoBlock || cdb[2] == kFnUploadBlock || cdb[2] == kFnProgramFlash;
}

// A command of the maker's own set, which only the maker's CD/DVD drive is sent.
constexpr bool isVendorCommand(std::span<const std::uint8_t> cdb) {
  return !cdb.empty() && cdb[0] >= kFirstVendorOpcode;
}

// The standard INQUIRY answer: not a page, not the maker's form.
constexpr bool isStandardInquiry(std::span<const std::uint8_t> cdb) {
  return cdb.size() > kInquiryControlByte && cdb[0] == kInquiry && (cdb[1] & kEvpdBit) == 0 &&
         (cdb[kInquiryControlByte] & kVendorControlBits) == 0;
}

}  // namespace romlift::scsi
