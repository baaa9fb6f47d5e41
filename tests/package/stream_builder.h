// Hand-assembled decoder streams for the tests: block headers, code lengths in each of their
// forms, and codes, written bit by bit so that a test can hit one exact case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace romlift::package::testing {

// Code lengths of an n-symbol alphabet: the listed symbols, every other one 0.
std::vector<std::uint8_t> lengthsOf(std::size_t n,
                                    const std::map<std::uint16_t, std::uint8_t>& used);

class StreamBuilder {
 public:
  // Appends the low `count` bits of `value`, highest first.
  StreamBuilder& bits(std::uint32_t value, unsigned count);

  StreamBuilder& blockHeader(std::uint16_t codes) { return bits(codes, 16); }

  // The length-code alphabet (19 symbols). `lengths` are sent as they stand, count = size; after
  // the third a 2-bit run of `zeroRunAfterThird` zero lengths is sent (and skipped in `lengths`).
  StreamBuilder& lengthCodeLengths(const std::vector<std::uint8_t>& lengths,
                                   unsigned zeroRunAfterThird = 0);
  // A complete length code: 13 symbols of 4 bits and 6 of 5.
  StreamBuilder& standardLengthCode();
  // Count 0: every length code is `symbol`, sent with no bits.
  StreamBuilder& lengthCodeSingle(std::uint8_t symbol);
  // One code of the length-code alphabet, for literal/length lengths sent by hand.
  StreamBuilder& lengthCode(std::uint16_t symbol) { return code(lengthCode_, symbol); }

  // The literal/length lengths, each sent as one length code (symbol length + 2); runs of unused
  // symbols as run codes (1: 3 to 18, 2: 20 to 531) where the length code has them, otherwise
  // one 0 each. The count is the position after the last non-zero length.
  StreamBuilder& charLengths(const std::vector<std::uint8_t>& lengths);
  // Count 0: every literal/length symbol is `symbol`, sent with no bits.
  StreamBuilder& charSingle(std::uint16_t symbol);
  // Every literal and length: two symbols of 8 bits (literals 0 and 1), the rest of 9.
  StreamBuilder& fullCharCode();

  StreamBuilder& positionLengths(const std::vector<std::uint8_t>& lengths);
  StreamBuilder& positionSingle(std::uint8_t symbol);
  // Every position: symbols 0 to 2 of 3 bits, the rest of 4.
  StreamBuilder& fullPositionCode();

  // A block with the standard length code, every literal and length, and every position.
  StreamBuilder& fullBlock(std::uint16_t codes);

  // Codes of the current block.
  StreamBuilder& literal(std::uint8_t byte) { return charCode(byte); }
  StreamBuilder& charCode(std::uint16_t symbol);
  // A match of `length` (3 to 256) bytes that begins `distance` (1 to 4,096) bytes back.
  StreamBuilder& match(std::size_t length, std::size_t distance);
  // A position class and its symbol - 1 extra bits.
  StreamBuilder& positionCode(std::uint16_t symbol, std::uint32_t extra);

  std::size_t bitCount() const { return bits_.size(); }
  std::vector<std::uint8_t> finish() const;

 private:
  static std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths);
  // A code of an alphabet that is either sent as lengths or as a single symbol of no bits.
  struct Code {
    std::vector<std::uint8_t> lengths;
    int single = -1;
    std::vector<std::uint32_t> codes;  // canonical codes of `lengths`
  };
  static Code lengthsCode(std::vector<std::uint8_t> lengths, std::size_t n);
  static Code singleCode(std::uint16_t symbol) { return {{}, symbol, {}}; }
  StreamBuilder& code(const Code& alphabet, std::uint16_t symbol);
  void smallLength(std::uint8_t length);

  std::vector<bool> bits_;
  Code lengthCode_;
  Code charCode_;
  Code positionCode_;
};

}  // namespace romlift::package::testing
