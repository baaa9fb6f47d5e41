// The one SCSI request of a run, carried in an ASPI SRB_ExecSCSICmd block.
#pragma once

#include <array>
#include <cstdint>

#include "platform/aspi.h"

namespace romlift {

enum class Direction : std::uint8_t { none, in, out };

// Every command block the updater sends is 12 bytes long.
inline constexpr std::uint8_t kCdbLength = 12;
using Cdb = std::array<std::uint8_t, kCdbLength>;

inline constexpr std::size_t kTransferBufferSize = 65536;
inline constexpr std::size_t kSenseSize = aspi::SENSE_LEN + 2;

// Bytes of a big-endian number, most significant first, as command blocks carry them.
constexpr std::uint8_t byte3(std::uint32_t value) {
  return static_cast<std::uint8_t>(value >> 24);
}
constexpr std::uint8_t byte2(std::uint32_t value) {
  return static_cast<std::uint8_t>(value >> 16);
}
constexpr std::uint8_t byte1(std::uint32_t value) {
  return static_cast<std::uint8_t>(value >> 8);
}
constexpr std::uint8_t byte0(std::uint32_t value) {
  return static_cast<std::uint8_t>(value);
}

struct ScsiRequest {
  aspi::SRB_ExecSCSICmd block{};

  Cdb cdb() const;
  Direction direction() const;
  std::uint32_t transferLength() const { return block.SRB_BufLen; }
};

}  // namespace romlift
