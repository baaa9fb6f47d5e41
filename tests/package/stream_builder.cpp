/*
 * Builds test streams as a list of bits, highest first, and packs them into bytes in finish. Each
 * table call writes its lengths and records the code they define in lengthCode_, charCode_ or
 * positionCode_. Later code calls then emit the canonical codes the decoder rebuilds. Calls follow
 * the stream's order: block header, length code, literal/length lengths (sent through that length
 * code), position code, then literals and matches.
 */
#include "stream_builder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace romlift::package::testing {

// A symbol at or past n makes at() throw std::out_of_range.
std::vector<std::uint8_t> lengthsOf(std::size_t n,
                                    const std::map<std::uint16_t, std::uint8_t>& used) {
  std::vector<std::uint8_t> lengths(n, 0);
  for (const auto& [symbol, length] : used) lengths.at(symbol) = length;
  return lengths;
}

StreamBuilder& StreamBuilder::bits(std::uint32_t value, unsigned count) {
  for (unsigned i = count; i > 0; --i) bits_.push_back(((value >> (i - 1)) & 1u) != 0);
  return *this;
}

// Below 7 takes 3 bits. Otherwise it is 111, then one 1 per step past 7 and a closing 0, so 9 is
// 111110.
void StreamBuilder::smallLength(std::uint8_t length) {
  if (length < 7) {
    bits(length, 3);
    return;
  }
  bits(7, 3);
  for (unsigned i = 7; i < length; ++i) bits(1, 1);
  bits(0, 1);
}

StreamBuilder& StreamBuilder::lengthCodeLengths(const std::vector<std::uint8_t>& lengths,
                                                unsigned zeroRunAfterThird) {
  // Fewer than three lengths never reach the run field, so no run is sent or counted.
  const std::size_t run = lengths.size() >= 3 ? zeroRunAfterThird : 0;
  bits(static_cast<std::uint32_t>(lengths.size() + run), 5);
  // Tracks what the decoder ends up with: the run shifts later lengths along, and lengths past 19
  // are dropped. Example: {4,4,4,5} with a run of 2 sends count 6 and records {4,4,4,0,0,5}.
  std::vector<std::uint8_t> sent(19, 0);
  std::size_t stored = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    smallLength(lengths[i]);
    if (stored < sent.size()) sent[stored] = lengths[i];
    ++stored;
    if (stored == 3) {
      bits(zeroRunAfterThird, 2);
      stored += zeroRunAfterThird;
    }
  }
  lengthCode_ = lengthsCode(std::move(sent), 19);
  return *this;
}

StreamBuilder& StreamBuilder::lengthCodeSingle(std::uint8_t symbol) {
  lengthCode_ = singleCode(symbol);
  return bits(0, 5).bits(symbol, 5);
}

StreamBuilder& StreamBuilder::standardLengthCode() {
  // 13 codes of 4 bits and 6 of 5 fill the code space exactly: 26/32 + 6/32 = 1.
  std::vector<std::uint8_t> lengths(19, 4);
  std::fill(lengths.begin() + 13, lengths.end(), std::uint8_t{5});
  return lengthCodeLengths(lengths);
}

StreamBuilder& StreamBuilder::charLengths(const std::vector<std::uint8_t>& lengths) {
  // Trailing zero lengths are not sent, because the decoder fills them in.
  std::size_t count = lengths.size();
  while (count > 0 && lengths[count - 1] == 0) --count;
  bits(static_cast<std::uint32_t>(count), 9);
  auto hasCode = [&](std::uint16_t symbol) {
    return lengthCode_.single < 0 ? lengthCode_.lengths[symbol] != 0 : lengthCode_.single == symbol;
  };
  for (std::size_t i = 0; i < count;) {
    if (lengths[i] != 0) {
      code(lengthCode_, static_cast<std::uint16_t>(lengths[i] + 2));
      ++i;
      continue;
    }
    std::size_t zeros = 0;
    while (i + zeros < count && lengths[i + zeros] == 0) ++zeros;
    // Long runs are split to fit each run code: 2 takes up to 531 and 1 up to 18, and the rest
    // goes round again.
    if (zeros >= 20 && hasCode(2)) {
      zeros = std::min<std::size_t>(zeros, 531);
      code(lengthCode_, 2).bits(static_cast<std::uint32_t>(zeros - 20), 9);
    } else if (zeros >= 3 && hasCode(1)) {
      zeros = std::min<std::size_t>(zeros, 18);
      code(lengthCode_, 1).bits(static_cast<std::uint32_t>(zeros - 3), 4);
    } else {
      zeros = 1;
      code(lengthCode_, 0);
    }
    i += zeros;
  }
  // Padded to 510 symbols, as the decoder pads.
  charCode_ = lengthsCode(lengths, 510);
  return *this;
}

StreamBuilder& StreamBuilder::charSingle(std::uint16_t symbol) {
  charCode_ = singleCode(symbol);
  return bits(0, 9).bits(symbol, 9);
}

StreamBuilder& StreamBuilder::fullCharCode() {
  // 2/256 + 508/512 = 1, a complete code.
  std::vector<std::uint8_t> lengths(510, 9);
  lengths[0] = 8;
  lengths[1] = 8;
  return charLengths(lengths);
}

StreamBuilder& StreamBuilder::positionSingle(std::uint8_t symbol) {
  positionCode_ = singleCode(symbol);
  return bits(0, 4).bits(symbol, 4);
}

StreamBuilder& StreamBuilder::fullPositionCode() {
  // 3/8 + 10/16 = 1, a complete code.
  std::vector<std::uint8_t> lengths(13, 4);
  std::fill_n(lengths.begin(), 3, std::uint8_t{3});
  return positionLengths(lengths);
}

StreamBuilder& StreamBuilder::fullBlock(std::uint16_t codes) {
  return blockHeader(codes).standardLengthCode().fullCharCode().fullPositionCode();
}

StreamBuilder& StreamBuilder::positionLengths(const std::vector<std::uint8_t>& lengths) {
  // The count has 4 bits, and there is no zero-run field, since the decoder reads this code with
  // no special index.
  bits(static_cast<std::uint32_t>(lengths.size()), 4);
  for (const std::uint8_t length : lengths) smallLength(length);
  positionCode_ = lengthsCode(lengths, 13);
  return *this;
}

StreamBuilder& StreamBuilder::charCode(std::uint16_t symbol) {
  return code(charCode_, symbol);
}

StreamBuilder& StreamBuilder::match(std::size_t length, std::size_t distance) {
  charCode(static_cast<std::uint16_t>(length + 253));
  // The position symbol is the bit length of distance - 1, and the extra bits are the rest below
  // its top bit. Distance 13 gives p 12 (1100), symbol 4 and extra 4, which the decoder reads back
  // as 8 + 4.
  const std::size_t p = distance - 1;
  unsigned symbol = 0;
  for (std::size_t v = p; v != 0; v >>= 1) ++symbol;
  const std::size_t extra = symbol == 0 ? 0 : p - (std::size_t{1} << (symbol - 1));
  return positionCode(static_cast<std::uint16_t>(symbol), static_cast<std::uint32_t>(extra));
}

StreamBuilder& StreamBuilder::positionCode(std::uint16_t symbol, std::uint32_t extra) {
  code(positionCode_, symbol);
  // Symbols 0 and 1 take no extra bits.
  if (symbol > 1) bits(extra, symbol - 1u);
  return *this;
}

StreamBuilder::Code StreamBuilder::lengthsCode(std::vector<std::uint8_t> lengths, std::size_t n) {
  lengths.resize(n, 0);
  auto codes = canonicalCodes(lengths);
  return {std::move(lengths), -1, std::move(codes)};
}

// Numbers codes by length, then symbol index, in the decoder's table order. Lengths {2,1,2} give
// symbol 1 code 0, symbol 0 code 10 and symbol 2 code 11.
std::vector<std::uint32_t> StreamBuilder::canonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  std::uint32_t next = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == len) codes[s] = next++;
    }
    next <<= 1;
  }
  return codes;
}

StreamBuilder& StreamBuilder::code(const Code& alphabet, std::uint16_t symbol) {
  // A single-symbol alphabet costs no bits.
  if (alphabet.single >= 0) {
    if (symbol != alphabet.single) throw std::logic_error("test stream: not the single symbol");
    return *this;
  }
  const auto& lengths = alphabet.lengths;
  if (symbol >= lengths.size() || lengths[symbol] == 0) {
    throw std::logic_error("test stream: symbol has no code");
  }
  return bits(alphabet.codes[symbol], lengths[symbol]);
}

std::vector<std::uint8_t> StreamBuilder::finish() const {
  // The last byte is padded with zero bits.
  std::vector<std::uint8_t> bytes((bits_.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits_.size(); ++i) {
    if (bits_[i]) bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | (0x80u >> (i % 8)));
  }
  return bytes;
}

}  // namespace romlift::package::testing
