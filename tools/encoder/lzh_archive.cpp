#include "encoder/lzh_archive.h"

#include <cstddef>

namespace romlift::encoder {
namespace {

void putLittle16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLittle32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  putLittle16(out, value & 0xFFFFu);
  putLittle16(out, value >> 16);
}

}  // namespace

std::uint16_t lzhCrc16(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
  }
  return static_cast<std::uint16_t>(crc);
}

std::vector<std::uint8_t> lzhArchive(std::string_view name, std::span<const std::uint8_t> original,
                                     std::span<const std::uint8_t> stream) {
  // Level-0 header, after its size and checksum bytes:
  //   0  method, 5 characters        5  compressed size, 4 bytes    9  original size, 4 bytes
  //  13  DOS time and date, 4 bytes  17  attribute                 18  header level (0)
  //  19  name length                 20  name                      20+n  CRC-16, 2 bytes
  constexpr std::uint32_t kTimestamp = 0x2821'0000u;  // 1 January 2000, 00:00
  constexpr std::uint8_t kArchiveAttribute = 0x20;
  std::vector<std::uint8_t> archive = {0, 0};  // header size and checksum, filled in below
  for (char c : std::string_view("-lh4-")) archive.push_back(static_cast<std::uint8_t>(c));
  putLittle32(archive, static_cast<std::uint32_t>(stream.size()));
  putLittle32(archive, static_cast<std::uint32_t>(original.size()));
  putLittle32(archive, kTimestamp);
  archive.push_back(kArchiveAttribute);
  archive.push_back(0);
  archive.push_back(static_cast<std::uint8_t>(name.size()));
  for (char c : name) archive.push_back(static_cast<std::uint8_t>(c));
  putLittle16(archive, lzhCrc16(original));

  std::uint8_t checksum = 0;
  for (std::size_t i = 2; i < archive.size(); ++i) {
    checksum = static_cast<std::uint8_t>(checksum + archive[i]);
  }
  archive[0] = static_cast<std::uint8_t>(archive.size() - 2);
  archive[1] = checksum;
  archive.insert(archive.end(), stream.begin(), stream.end());
  archive.push_back(0);
  return archive;
}

}  // namespace romlift::encoder
