/*
 * Checks, reads and takes apart six-byte identification triples, each value followed by its
 * complement.
 */
#include "package/triple.h"

namespace romlift::package {

bool isValidTriple(std::span<const std::uint8_t, kTripleSize> triple) {
  for (std::size_t i = 0; i < kTripleSize; i += 2) {
    // Bytes promote to int, so the sum cannot wrap: 0x12 + 0xED = 0xFF passes.
    if (triple[i] + triple[i + 1] != 0xFF) return false;
  }
  return true;
}

DriveId tripleValues(std::span<const std::uint8_t, kTripleSize> triple) {
  return {triple[0], triple[2], triple[4]};
}

std::optional<IdTriple> tripleAt(std::span<const std::uint8_t> area, std::uint64_t offset) {
  // Tests the offset first so that the subtraction cannot underflow.
  if (offset > area.size() || area.size() - offset < kTripleSize) return std::nullopt;
  IdTriple triple{};
  const auto start = static_cast<std::size_t>(offset);
  for (std::size_t i = 0; i < kTripleSize; ++i) triple[i] = area[start + i];
  return triple;
}

}  // namespace romlift::package
