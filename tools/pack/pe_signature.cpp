/*
 * Reads a PE file's headers just far enough to see whether the certificate-table entry of its data
 * directories has a non-zero size. Every offset is checked against the buffer before it is read,
 * and anything malformed counts as unsigned.
 */
#include "pack/pe_signature.h"

#include <cstddef>

namespace romlift::pack {
namespace {

constexpr std::size_t kNewHeaderPointer = 0x3C;  // e_lfanew in the DOS header
constexpr std::size_t kCoffHeaderSize = 4 + 20;  // "PE\0\0" and the file header
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::size_t kPe32Directories = 96;  // data directories in the optional header
constexpr std::size_t kPe32PlusDirectories = 112;
constexpr std::size_t kSecurityEntry = 4 * 8;  // entry 4: file offset and size

std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  // Assembles width bytes with the least significant first, so 34h 12h reads as 1234h.
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

}  // namespace

bool hasCertificateTable(std::span<const std::uint8_t> program) {
  if (program.size() < kNewHeaderPointer + 4 || program[0] != 'M' || program[1] != 'Z') {
    return false;
  }
  const std::size_t pe = littleEndian(program, kNewHeaderPointer, 4);
  // The check is written as a difference so that a huge e_lfanew cannot wrap. There must be room
  // for the signature, the file header and the two-byte magic.
  if (pe > program.size() || program.size() - pe < kCoffHeaderSize + 2) return false;
  if (program[pe] != 'P' || program[pe + 1] != 'E' || program[pe + 2] != 0 ||
      program[pe + 3] != 0) {
    return false;
  }
  const std::size_t optional = pe + kCoffHeaderSize;
  const auto magic = littleEndian(program, optional, 2);
  const std::size_t directories = magic == kPe32Magic       ? kPe32Directories
                                  : magic == kPe32PlusMagic ? kPe32PlusDirectories
                                                            : 0;
  if (directories == 0) return false;
  // The data directories start 96 or 112 bytes into the optional header, depending on its magic.
  // The security entry's size sits 4 bytes after its offset.
  const std::size_t entry = optional + directories + kSecurityEntry;
  if (entry > program.size() || program.size() - entry < 8) return false;
  return littleEndian(program, entry + 4, 4) != 0;
}

}  // namespace romlift::pack
