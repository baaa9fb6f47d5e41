// What each code costs in bits, as the optimal parse sees it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "encoder/stream_format.h"

namespace romlift::encoder {

// How often each symbol occurs in a run of codes.
struct SymbolCounts {
  std::array<std::uint32_t, kCharSymbols> symbol{};
  std::array<std::uint32_t, kPositionSymbols> position{};

  void add(std::span<const Token> tokens);
};

struct Prices {
  std::array<std::uint32_t, kCharSymbols> symbol{};
  // The position symbol's code and its extra bits together.
  std::array<std::uint32_t, kPositionSymbols> position{};

  std::uint32_t match(std::size_t length, std::size_t distance) const {
    return symbol[length + kLengthSymbolBias] +
           position[positionSymbol(static_cast<std::uint32_t>(distance - 1))];
  }

  // A first guess for data nothing is known about yet.
  static Prices initial();
  // The code lengths these counts would give, with every symbol allowed to appear.
  static Prices from(const SymbolCounts& counts);
};

}  // namespace romlift::encoder
