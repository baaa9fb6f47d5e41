/*
 * Keeps, for each hash of three bytes, the latest position with it in head_, and links each
 * position to the previous one with that hash in previous_, a ring indexed by position modulo the
 * dictionary size. Each position goes through insert once, after its own search, so a search sees
 * only earlier positions.
 */
#include "encoder/match_finder.h"

#include <algorithm>

#include "encoder/stream_format.h"

namespace romlift::encoder {

MatchFinder::MatchFinder(std::span<const std::uint8_t> input)
    : input_(input), head_(std::size_t{1} << kHashBits, kNone), previous_(kDictionarySize, kNone) {}

std::size_t MatchFinder::hashAt(std::size_t pos) const {
  const std::size_t h = (std::size_t{input_[pos]} << 10) ^ (std::size_t{input_[pos + 1]} << 5) ^
                        std::size_t{input_[pos + 2]};
  return (h * 2'654'435'761u >> 7) & ((std::size_t{1} << kHashBits) - 1);
}

void MatchFinder::insert(std::size_t pos) {
  // Positions with fewer than three bytes left are never hashed, since hashAt reads pos + 2.
  if (pos + kMinMatch > input_.size()) return;
  const std::size_t h = hashAt(pos);
  previous_[pos % kDictionarySize] = head_[h];
  head_[h] = pos;
}

void MatchFinder::skip(std::size_t pos) {
  insert(pos);
}

void MatchFinder::findMatches(std::size_t pos, std::size_t limit, std::vector<Match>& found) {
  limit = std::min({limit, kMaxMatch, input_.size() - pos});
  if (limit < kMinMatch) {
    insert(pos);
    return;
  }
  const std::uint8_t* here = input_.data() + pos;
  std::size_t best = kMinMatch - 1;
  std::size_t from = head_[hashAt(pos)];
  for (std::size_t chain = 0; chain < kMaxChain && from != kNone; ++chain) {
    const std::size_t distance = pos - from;
    // A distance of exactly kDictionarySize still has a valid link: the slot of `from` is reused
    // only when from + kDictionarySize, the current position, is inserted after this search.
    if (distance > kDictionarySize) break;
    const std::uint8_t* there = input_.data() + from;
    // Only a match longer than the best so far is of use; test its last byte first.
    if (there[best] == here[best]) {
      std::size_t length = 0;
      while (length < limit && there[length] == here[length]) ++length;
      if (length > best) {
        best = length;
        found.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
        if (length == limit) break;
      }
    }
    from = previous_[from % kDictionarySize];
  }
  insert(pos);
}

}  // namespace romlift::encoder
