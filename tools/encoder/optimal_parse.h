// Cheapest sequence of literals and matches for one stretch of the input, under given prices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/match_finder.h"
#include "encoder/prices.h"
#include "encoder/stream_format.h"

namespace romlift::encoder {

// The matches found at each position of a stretch, gathered once and parsed several times.
class SegmentMatches {
 public:
  // Searches every position of [start, end); matches do not run past `end`. A match of at
  // least the nice length is taken as it stands: the positions it covers are not searched.
  void gather(MatchFinder& finder, std::size_t start, std::size_t end);

  std::size_t start() const { return start_; }
  std::size_t size() const { return first_.size() - 1; }
  std::span<const Match> at(std::size_t offset) const {
    return {matches_.data() + first_[offset], matches_.data() + first_[offset + 1]};
  }

  static constexpr std::size_t kNiceLength = 128;

 private:
  std::size_t start_ = 0;
  std::vector<Match> matches_;
  std::vector<std::size_t> first_;  // index into matches_ per position, and one past the end
};

// Appends to `tokens` the cheapest parse of the stretch that `matches` covers.
void optimalParse(std::span<const std::uint8_t> input, const SegmentMatches& matches,
                  const Prices& prices, std::vector<Token>& tokens);

}  // namespace romlift::encoder
