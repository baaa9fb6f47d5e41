/*
 * Keeps each address's time-out in half-seconds in a map guarded by a mutex, so a time-out can be
 * set and read from different threads; only addresses given a nonzero time-out have an entry.
 */
#include "platform/layer/timeout_table.h"

#include <algorithm>
#include <limits>

namespace romlift::layer {

void TimeoutTable::set(DeviceAddress address, std::uint32_t halfSeconds) {
  std::lock_guard lock(mutex_);
  if (halfSeconds == 0) {
    set_.erase(address);
  } else {
    set_[address] = halfSeconds;
  }
}

std::uint32_t TimeoutTable::halfSeconds(DeviceAddress address) const {
  std::lock_guard lock(mutex_);
  const auto found = set_.find(address);
  return found != set_.end() ? found->second : kDefaultHalfSeconds;
}

std::uint32_t TimeoutTable::milliseconds(DeviceAddress address) const {
  // Widened before multiplying: 120 half-seconds gives 60000 ms, and anything past what 32 bits
  // hold is clamped to their maximum.
  const std::uint64_t ms = std::uint64_t{halfSeconds(address)} * 500;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace romlift::layer
