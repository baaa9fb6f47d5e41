// Sense data, read once: the sense key, the additional sense code and its qualifier, from either
// format a device may answer in (fixed, 70h/71h; descriptor, 72h/73h), within the bytes that
// came back. Sense of another format, or too short to hold a field, gives nothing for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace romlift::scsi {

struct SenseFacts {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;   // why, in the additional sense code
  std::uint8_t ascq = 0;  // and its qualifier
  bool operator==(const SenseFacts&) const = default;
};

namespace sense_layout {
inline constexpr std::uint8_t kResponseCodeMask = 0x7F;
inline constexpr std::uint8_t kFixedCurrent = 0x70;
inline constexpr std::uint8_t kFixedDeferred = 0x71;
inline constexpr std::uint8_t kDescriptorCurrent = 0x72;
inline constexpr std::uint8_t kDescriptorDeferred = 0x73;
inline constexpr std::uint8_t kKeyMask = 0x0F;
// Fixed format: the key in byte 2, the additional length in byte 7, ASC and ASCQ in 12 and 13.
inline constexpr std::size_t kFixedKey = 2;
inline constexpr std::size_t kFixedAdditionalLength = 7;
inline constexpr std::size_t kFixedAsc = 12;
inline constexpr std::size_t kFixedAscq = 13;
inline constexpr std::size_t kFixedLength = 18;
// Descriptor format: key, ASC and ASCQ in bytes 1 to 3.
inline constexpr std::size_t kDescriptorKey = 1;
inline constexpr std::size_t kDescriptorAsc = 2;
inline constexpr std::size_t kDescriptorAscq = 3;
}  // namespace sense_layout

// The key, ASC and ASCQ of sense data; none when it is in neither format. A fixed-format answer
// too short to reach ASC and ASCQ gives them as zero.
constexpr std::optional<SenseFacts> decodeSense(std::span<const std::uint8_t> sense) {
  using namespace sense_layout;
  if (sense.empty()) return std::nullopt;
  const std::uint8_t format = sense[0] & kResponseCodeMask;
  const auto at = [&sense](std::size_t i) -> std::uint8_t {
    return i < sense.size() ? sense[i] : 0;
  };
  if (format == kFixedCurrent || format == kFixedDeferred) {
    if (sense.size() <= kFixedKey) return std::nullopt;
    return SenseFacts{static_cast<std::uint8_t>(sense[kFixedKey] & kKeyMask), at(kFixedAsc),
                      at(kFixedAscq)};
  }
  if (format == kDescriptorCurrent || format == kDescriptorDeferred) {
    if (sense.size() <= kDescriptorKey) return std::nullopt;
    return SenseFacts{static_cast<std::uint8_t>(sense[kDescriptorKey] & kKeyMask),
                      at(kDescriptorAsc), at(kDescriptorAscq)};
  }
  return std::nullopt;
}

// Current fixed-format sense data as a device answers it: 18 bytes, ten of them additional.
constexpr std::array<std::uint8_t, sense_layout::kFixedLength> fixedSense(const SenseFacts& facts) {
  using namespace sense_layout;
  std::array<std::uint8_t, kFixedLength> sense{};
  sense[0] = kFixedCurrent;
  sense[kFixedKey] = facts.key & kKeyMask;
  sense[kFixedAdditionalLength] = kFixedLength - (kFixedAdditionalLength + 1);
  sense[kFixedAsc] = facts.asc;
  sense[kFixedAscq] = facts.ascq;
  return sense;
}

}  // namespace romlift::scsi
