// Identification triples: three values, each followed by its one's complement, as they stand
// in a raw image's idBlock, in an entry header's entryId and in a drive's replies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "package/layout.h"

namespace romlift::package {

// value 0, ~value 0, value 1, ~value 1, value 2, ~value 2
using IdTriple = std::array<std::uint8_t, kTripleSize>;
// The three identification values of a drive (the values of its triple, complements dropped).
using DriveId = std::array<std::uint8_t, 3>;

// A pair is valid when value + complement == 255; a triple when all three pairs are.
bool isValidTriple(std::span<const std::uint8_t, kTripleSize> triple);

// The three values of a triple (bytes 0, 2 and 4).
DriveId tripleValues(std::span<const std::uint8_t, kTripleSize> triple);

// The six bytes at `offset` of `area`; empty when they do not lie wholly inside it. The offset
// is 64 bits wide so that sums such as idBlockOffset + 1018 never wrap, on 32-bit hosts too.
std::optional<IdTriple> tripleAt(std::span<const std::uint8_t> area, std::uint64_t offset);

}  // namespace romlift::package
