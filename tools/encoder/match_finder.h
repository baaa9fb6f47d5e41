// Finds earlier occurrences of the bytes at a position within the 4,096-byte dictionary,
// through hash chains over the first three bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace romlift::encoder {

struct Match {
  std::uint16_t length = 0;
  std::uint16_t distance = 0;  // 1 to 4,096
};

class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> input);

  // Positions are visited in increasing order, each exactly once, by findMatches or skip.
  // findMatches appends to `found` the matches at `pos` no longer than `limit`, each longer
  // and farther back than the one before, so that every length up to the longest is reached
  // at the nearest distance that has it.
  void findMatches(std::size_t pos, std::size_t limit, std::vector<Match>& found);
  // Records the position for later searches without searching from it.
  void skip(std::size_t pos);

 private:
  static constexpr std::size_t kHashBits = 15;
  static constexpr std::size_t kMaxChain = 256;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::size_t hashAt(std::size_t pos) const;
  void insert(std::size_t pos);

  std::span<const std::uint8_t> input_;
  std::vector<std::size_t> head_;
  // The previous position with the same hash, kept for the last kDictionarySize positions only:
  // a chain is never followed past the dictionary, so older links are never read.
  std::vector<std::size_t> previous_;
};

}  // namespace romlift::encoder
