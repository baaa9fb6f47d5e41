/*
 * Bounded byte copy that zero-terminates its destination.
 */
#include "package/copy_bytes.h"

#include <algorithm>

namespace romlift {

bool copyBytes(std::span<const std::uint8_t> source, std::uint32_t offset, std::uint32_t count,
               std::span<std::uint8_t> destination) {
  // Offset is checked first so size - offset cannot wrap, and comparing count against it avoids
  // summing offset + count.
  if (offset > source.size() || count > source.size() - offset) return false;
  // When count equals the destination size, there is no room left for the zero at
  // destination[count].
  if (count >= destination.size()) return false;
  const auto from = source.subspan(offset, count);
  std::copy(from.begin(), from.end(), destination.begin());
  destination[count] = 0;
  return true;
}

}  // namespace romlift
