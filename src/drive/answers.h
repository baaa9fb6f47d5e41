// The drives' answers as the updater reads them, parsed from transferBuffer in one place. Each
// parse takes the buffer as the last command left it: after a refused command that is what an
// earlier command left there, and the callers decide whether they may read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "drive/commands.h"
#include "drive/transport.h"
#include "package/triple.h"

namespace romlift {

// INQUIRY, standard or with the vendor bits (96 bytes).
struct InquiryAnswer {
  // Bytes 8 up to the first zero byte, at most to byte 95: the drive's text in the list.
  std::string text;
  // Bytes 8 to 35 (vendor, product and revision) up to the first zero byte.
  std::string identity;
  // Product identification characters 5-8 (bytes 20-23): "SAFE" in some drives' boot mode.
  std::array<char, 4> productTail{};
  // The product revision level (bytes 32-35): "BOOT" in boot mode.
  std::array<char, 4> revision{};
  // Bytes 36-41: the identification triple, in the vendor answer of drives that carry it.
  package::IdTriple triple{};
  // Byte 90: the drive's family character.
  char familyChar = 0;
};
InquiryAnswer inquiryAnswer(const Transport& transport);

// An information block (128 bytes); block 7 holds the identification triple in bytes 122-127.
struct InfoBlock {
  std::array<std::uint8_t, kInfoBlockLength> bytes{};
  package::IdTriple triple() const;
  void setTriple(const package::IdTriple& triple);
};
InfoBlock infoBlock(const Transport& transport);
// WRITE INFO BLOCK of all of `block` as block `number`.
bool writeInfoBlock(Transport& transport, const InfoBlock& block, std::uint16_t number);

// The sense data of the last command that failed.
struct SenseAnswer {
  std::uint8_t senseKeyByte = 0;  // byte 2
  bool unitAttention() const { return senseKeyByte == 0x06; }
};
SenseAnswer senseAnswer(const Transport& transport);

}  // namespace romlift
