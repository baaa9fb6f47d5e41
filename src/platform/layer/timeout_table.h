// The time-out a layer gives each address's commands: set by SC_GETSET_TIMEOUTS, a default
// before the first one.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/layer/adapter_numbering.h"

namespace romlift::layer {

class TimeoutTable {
 public:
  // Before its first SC_GETSET_TIMEOUTS an address's commands may take a minute, as long as
  // Linux gives an SG_IO request by default.
  static constexpr std::uint32_t kDefaultHalfSeconds = 120;

  // 0 sets the default back.
  void set(DeviceAddress address, std::uint32_t halfSeconds);
  std::uint32_t halfSeconds(DeviceAddress address) const;
  // The time-out in milliseconds, at most what 32 bits hold.
  std::uint32_t milliseconds(DeviceAddress address) const;

 private:
  mutable std::mutex mutex_;
  std::map<DeviceAddress, std::uint32_t> set_;
};

}  // namespace romlift::layer
