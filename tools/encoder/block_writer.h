// Writes one block of the stream: its header (code count and the three code-length
// sections) and its codes.
#pragma once

#include <cstddef>
#include <span>

#include "encoder/bit_writer.h"
#include "encoder/prices.h"
#include "encoder/stream_format.h"

namespace romlift::encoder {

// Writes `tokens` (1 to 65,535 of them) as one block.
void writeBlock(std::span<const Token> tokens, BitWriter& out);

// The number of bits writeBlock would write for `codeCount` tokens with these counts.
std::size_t blockBits(const SymbolCounts& counts, std::size_t codeCount);

}  // namespace romlift::encoder
