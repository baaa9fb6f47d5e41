// Shape of the static-Huffman LZ stream that the package decoder expands: a 4,096-byte
// dictionary, matches of 3 to 256 bytes, and blocks that each open with their own codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace romlift::encoder {

inline constexpr std::size_t kDictionarySize = 4'096;
inline constexpr std::size_t kMinMatch = 3;
inline constexpr std::size_t kMaxMatch = 256;

// Literal/length alphabet: bytes 0 to 255, then the match lengths 3 to 256.
inline constexpr std::size_t kCharSymbols = 510;
inline constexpr std::uint16_t kFirstLengthSymbol = 256;
inline constexpr std::size_t kLengthSymbolBias = kFirstLengthSymbol - kMinMatch;
// Alphabet that carries the literal/length code lengths: three run codes, then lengths 1 to 16.
inline constexpr std::size_t kLengthCodeSymbols = 19;
inline constexpr std::size_t kLengthCodeBias = 2;
// Position alphabet: symbol 0 is distance 1, symbol s > 0 covers distances 2^(s-1)+1 to 2^s.
inline constexpr std::size_t kPositionSymbols = 13;

// Bits of the count fields in a block header.
inline constexpr unsigned kLengthCodeCountBits = 5;
inline constexpr unsigned kCharCountBits = 9;
inline constexpr unsigned kPositionCountBits = 4;
// The length-code lengths pause after this index for a 2-bit run of zero lengths.
inline constexpr std::size_t kLengthCodeSpecialIndex = 3;
// Length-code symbols for zero lengths: one zero; 3 to 18 zeros (4 more bits tell how many
// beyond 3); 20 to 531 zeros (9 more bits tell how many beyond 20).
inline constexpr std::uint8_t kOneZero = 0;
inline constexpr std::uint8_t kShortZeroRun = 1;
inline constexpr std::uint8_t kLongZeroRun = 2;
inline constexpr unsigned kShortZeroRunBits = 4;

inline constexpr unsigned kMaxCodeLength = 16;
// A block header counts its codes in 16 bits; 0 would mean 65,536, which this encoder avoids.
inline constexpr std::size_t kMaxBlockCodes = 65'535;

// One code of the stream: a literal byte, or a match of `symbol` - 253 bytes that begins
// `position` + 1 bytes back.
struct Token {
  std::uint16_t symbol = 0;
  std::uint16_t position = 0;

  bool isMatch() const { return symbol >= kFirstLengthSymbol; }
};

// The position symbol of a match that begins `position` + 1 bytes back.
inline unsigned positionSymbol(std::uint32_t position) {
  unsigned symbol = 0;
  while (position != 0) {
    ++symbol;
    position >>= 1;
  }
  return symbol;
}

// Bits that follow a position symbol to pick the distance within its range.
inline unsigned positionExtraBits(unsigned positionSymbol) {
  return positionSymbol > 1 ? positionSymbol - 1 : 0;
}

}  // namespace romlift::encoder
