// Length-limited canonical Huffman codes, handed out the way the decoder's tables expect:
// by increasing length, and within one length by increasing symbol.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace romlift::encoder {

// Code lengths for symbols that occur `counts` times, none longer than `maxLength`; a symbol
// that does not occur gets 0. With fewer than two symbols present every length is 0: such
// an alphabet is sent in its single-symbol form instead.
std::vector<std::uint8_t> codeLengths(std::span<const std::uint32_t> counts, unsigned maxLength);

// The canonical code of each symbol for the given lengths, right-aligned.
std::vector<std::uint16_t> canonicalCodes(std::span<const std::uint8_t> lengths);

}  // namespace romlift::encoder
