/*
 * Gathers each position's matches once, then finds the cheapest parse as a shortest path over
 * positions 0 to size: cost[i] is the fewest bits that cover the first i bytes, and length and
 * distance record the last step taken. Backtracking from the end recovers the tokens.
 */
#include "encoder/optimal_parse.h"

#include <algorithm>
#include <limits>

namespace romlift::encoder {

void SegmentMatches::gather(MatchFinder& finder, std::size_t start, std::size_t end) {
  start_ = start;
  matches_.clear();
  first_.assign(1, 0);
  std::size_t pos = start;
  while (pos < end) {
    const std::size_t before = matches_.size();
    finder.findMatches(pos, end - pos, matches_);
    first_.push_back(matches_.size());
    ++pos;
    // The covered positions are only recorded in the finder and get empty match lists, so size()
    // still counts every byte of the stretch; the match fits before `end`, so pos never passes it.
    if (matches_.size() > before && matches_.back().length >= kNiceLength) {
      // Long runs (padding, repeated tables) would otherwise cost a full search per byte.
      for (std::size_t covered = matches_.back().length - 1; covered > 0; --covered, ++pos) {
        finder.skip(pos);
        first_.push_back(matches_.size());
      }
    }
  }
}

void optimalParse(std::span<const std::uint8_t> input, const SegmentMatches& matches,
                  const Prices& prices, std::vector<Token>& tokens) {
  const std::size_t size = matches.size();
  constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> cost(size + 1, kUnreached);
  std::vector<std::uint16_t> length(size + 1, 0);    // 1 for a literal
  std::vector<std::uint16_t> distance(size + 1, 0);  // of the match that reaches here
  cost[0] = 0;

  auto relax = [&](std::size_t to, std::uint32_t price, std::size_t len, std::size_t dist) {
    if (price < cost[to]) {
      cost[to] = price;
      length[to] = static_cast<std::uint16_t>(len);
      distance[to] = static_cast<std::uint16_t>(dist);
    }
  };

  // A long match found at one position also serves, shortened, the positions it covers.
  std::size_t longEnd = 0;
  std::size_t longDistance = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t here = cost[i];
    // Every position is reached by a literal from the one before it, so cost[i] is never
    // kUnreached when it is read.
    relax(i + 1, here + prices.symbol[input[matches.start() + i]], 1, 0);
    if (i < longEnd) {
      const std::size_t rest = longEnd - i;
      if (rest >= kMinMatch) {
        // Covered positions have no matches of their own; they are offered the rest of the long
        // match, at its distance, while at least three bytes remain.
        relax(longEnd, here + prices.match(rest, longDistance), rest, longDistance);
      }
      continue;
    }
    const std::span<const Match> found = matches.at(i);
    if (found.empty()) continue;
    if (found.back().length >= SegmentMatches::kNiceLength) {
      longEnd = i + found.back().length;
      longDistance = found.back().distance;
      relax(longEnd, here + prices.match(found.back().length, longDistance), found.back().length,
            longDistance);
      continue;
    }
    // Matches come in increasing length and distance, so each length from 3 up is priced once, at
    // the nearest distance that reaches it.
    std::size_t len = kMinMatch;
    for (const Match& match : found) {
      const std::uint32_t positionPrice =
          here + prices.position[positionSymbol(match.distance - 1u)];
      for (; len <= match.length; ++len) {
        relax(i + len, positionPrice + prices.symbol[len + kLengthSymbolBias], len, match.distance);
      }
    }
  }

  // Walk back from the end, then emit in order.
  const std::size_t first = tokens.size();
  for (std::size_t at = size; at > 0; at -= length[at]) {
    if (length[at] == 1) {
      tokens.push_back({input[matches.start() + at - 1], 0});
    } else {
      // For example a 10-byte match 300 bytes back becomes symbol 263 and position 299.
      tokens.push_back({static_cast<std::uint16_t>(length[at] + kLengthSymbolBias),
                        static_cast<std::uint16_t>(distance[at] - 1)});
    }
  }
  std::reverse(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.end());
}

}  // namespace romlift::encoder
