#include "encoder/huffman_code.h"

#include <algorithm>
#include <cstddef>

namespace romlift::encoder {

std::vector<std::uint8_t> codeLengths(std::span<const std::uint32_t> counts, unsigned maxLength) {
  std::vector<std::uint8_t> lengths(counts.size(), 0);
  std::vector<std::size_t> leaves;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] != 0) leaves.push_back(s);
  }
  if (leaves.size() < 2) return lengths;
  // Rarest first; ties by symbol so the result does not depend on the sort.
  std::stable_sort(leaves.begin(), leaves.end(),
                   [&](std::size_t a, std::size_t b) { return counts[a] < counts[b]; });

  // Two-queue Huffman construction: leaves in order of weight, merged nodes are made in
  // order of weight too, so the two lightest are always at the fronts of the queues.
  const std::size_t n = leaves.size();
  std::vector<std::uint64_t> weight(2 * n - 1);
  std::vector<std::size_t> parent(2 * n - 1, 0);
  for (std::size_t i = 0; i < n; ++i) weight[i] = counts[leaves[i]];
  std::size_t nextLeaf = 0;
  std::size_t nextNode = n;
  auto takeLightest = [&](std::size_t made) {
    if (nextLeaf < n && (nextNode >= made || weight[nextLeaf] <= weight[nextNode])) {
      return nextLeaf++;
    }
    return nextNode++;
  };
  for (std::size_t made = n; made < 2 * n - 1; ++made) {
    const std::size_t a = takeLightest(made);
    const std::size_t b = takeLightest(made);
    weight[made] = weight[a] + weight[b];
    parent[a] = made;
    parent[b] = made;
  }
  // Depths from the root down; the root is the last node made.
  std::vector<unsigned> depth(2 * n - 1, 0);
  for (std::size_t i = 2 * n - 1; i-- > 0;) {
    if (i != 2 * n - 2) depth[i] = depth[parent[i]] + 1;
  }

  // Number of codes of each length, then pull codes that are too long up to maxLength while
  // keeping the code complete (take two from the longest length, lengthen a shorter one).
  std::vector<std::size_t> perLength(std::max<unsigned>(maxLength, 64) + 1, 0);
  unsigned longest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ++perLength[depth[i]];
    longest = std::max(longest, depth[i]);
  }
  for (unsigned length = longest; length > maxLength; --length) {
    while (perLength[length] > 0) {
      unsigned shorter = length - 2;
      while (perLength[shorter] == 0) --shorter;
      perLength[length] -= 2;
      perLength[length - 1] += 1;
      perLength[shorter + 1] += 2;
      perLength[shorter] -= 1;
    }
  }

  // The most frequent symbols take the shortest codes.
  std::size_t leaf = n;
  for (unsigned length = 1; length <= maxLength; ++length) {
    for (std::size_t k = 0; k < perLength[length]; ++k) {
      lengths[leaves[--leaf]] = static_cast<std::uint8_t>(length);
    }
  }
  return lengths;
}

std::vector<std::uint16_t> canonicalCodes(std::span<const std::uint8_t> lengths) {
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  std::uint32_t code = 0;
  for (unsigned length = 1; length <= 16; ++length) {
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] == length) codes[s] = static_cast<std::uint16_t>(code++);
    }
    code <<= 1;
  }
  return codes;
}

}  // namespace romlift::encoder
