// The drives' answers as the updater reads them, each parsed in one place from the bytes one
// command brought back. A byte past what came back reads as zero, which no answer takes for
// data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <span>

#include "package/triple.h"

namespace romlift {

// INQUIRY, standard or with the vendor bits (96 bytes).
struct InquiryAnswer {
  // Byte 0, bits 0-4: the peripheral device type (05h for a CD/DVD device).
  std::uint8_t peripheralType = 0;
  // The drive sent its whole identity: its additional length (byte 4) reaches byte 35, so the
  // vendor, product and revision are the drive's own and not zeros of a short answer.
  bool identityComplete = false;
  // The drive's text in the list: its identity, then from byte 36 on up to the first zero byte
  // (at most to byte 95).
  std::string text;
  // Bytes 8 to 35 (vendor, product and revision), each zero byte shown as a blank.
  std::string identity;
  // Bytes 8-15 and 16-31 as the drive sent them, zero bytes kept, for identity comparisons.
  std::array<char, 8> vendorBytes{};
  std::array<char, 16> productBytes{};
  // Product identification characters 5-8 (bytes 20-23): "SAFE" in some drives' boot mode.
  std::array<char, 4> productTail{};
  // The product revision level (bytes 32-35): "BOOT" in boot mode.
  std::array<char, 4> revision{};
  // Bytes 36-41: the identification triple, in the vendor answer of drives that carry it; none
  // when fewer bytes came back, so that zeros of a short answer are never read as values.
  std::optional<package::IdTriple> triple;
  // Byte 90: the drive's family character; none when the answer did not reach it.
  std::optional<char> familyChar;
};
InquiryAnswer inquiryAnswer(std::span<const std::uint8_t> bytes);

// A peripheral device type of 05h: the device is a CD/DVD device.
inline constexpr std::uint8_t kCdDvdDeviceType = 0x05;

inline constexpr std::uint32_t kInfoBlockLength = 128;

// An information block (128 bytes); block 7 holds the identification triple in bytes 122-127.
struct InfoBlock {
  std::array<std::uint8_t, kInfoBlockLength> bytes{};
  package::IdTriple triple() const;
  void setTriple(const package::IdTriple& triple);
};

}  // namespace romlift
