#include "encoder/prices.h"

#include "encoder/huffman_code.h"

namespace romlift::encoder {

void SymbolCounts::add(std::span<const Token> tokens) {
  for (const Token& token : tokens) {
    ++symbol[token.symbol];
    if (token.isMatch()) ++position[positionSymbol(token.position)];
  }
}

Prices Prices::initial() {
  Prices prices;
  // Literals at a byte each; match lengths from 6 bits for the shortest, one bit more for each
  // doubling (positionSymbol is the bit count of its argument); positions at 4 bits and their
  // extra bits.
  for (std::size_t s = 0; s < kFirstLengthSymbol; ++s) prices.symbol[s] = 8;
  for (std::size_t s = kFirstLengthSymbol; s < kCharSymbols; ++s) {
    prices.symbol[s] = 6 + positionSymbol(static_cast<std::uint32_t>(s - kFirstLengthSymbol));
  }
  for (std::size_t s = 0; s < kPositionSymbols; ++s) {
    prices.position[s] = 4 + positionExtraBits(static_cast<unsigned>(s));
  }
  return prices;
}

Prices Prices::from(const SymbolCounts& counts) {
  // Half an occurrence more for every symbol keeps unseen symbols possible at a plausible price.
  std::array<std::uint32_t, kCharSymbols> symbolCounts{};
  for (std::size_t s = 0; s < kCharSymbols; ++s) symbolCounts[s] = counts.symbol[s] * 2 + 1;
  std::array<std::uint32_t, kPositionSymbols> positionCounts{};
  for (std::size_t s = 0; s < kPositionSymbols; ++s) positionCounts[s] = counts.position[s] * 2 + 1;

  const auto symbolLengths = codeLengths(symbolCounts, kMaxCodeLength);
  const auto positionLengths = codeLengths(positionCounts, kMaxCodeLength);
  Prices prices;
  for (std::size_t s = 0; s < kCharSymbols; ++s) prices.symbol[s] = symbolLengths[s];
  for (std::size_t s = 0; s < kPositionSymbols; ++s) {
    prices.position[s] = positionLengths[s] + positionExtraBits(static_cast<unsigned>(s));
  }
  return prices;
}

}  // namespace romlift::encoder
