/*
 * Numbers each distinct host and channel pair, in ascending order, as an adapter. Each device then
 * gets its adapter number with the system's own target and LUN, or none where these do not fit a
 * byte address.
 */
#include "platform/layer/adapter_numbering.h"

#include <algorithm>

namespace romlift::layer {

namespace {

constexpr std::uint32_t kHighestTarget = 254;
constexpr std::uint32_t kHighestLun = 255;
constexpr std::size_t kMostAdapters = 255;

}  // namespace

AdapterNumbering numberAdapters(const std::vector<SystemAddress>& devices) {
  AdapterNumbering numbering;
  auto& adapters = numbering.adapters;
  for (const SystemAddress& device : devices) adapters.emplace_back(device.host, device.channel);
  std::sort(adapters.begin(), adapters.end());
  adapters.erase(std::unique(adapters.begin(), adapters.end()), adapters.end());
  // Adapters past 255 are dropped; their devices then find no adapter and stay none, which keeps
  // every adapter number inside a byte.
  if (adapters.size() > kMostAdapters) adapters.resize(kMostAdapters);

  numbering.addresses.assign(devices.size(), std::nullopt);
  std::uint32_t highestTarget = 0;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const SystemAddress& system = devices[i];
    const auto adapter =
        std::find(adapters.begin(), adapters.end(), std::pair{system.host, system.channel});
    if (adapter == adapters.end() || system.target > kHighestTarget || system.lun > kHighestLun) {
      continue;
    }
    numbering.addresses[i] = DeviceAddress{static_cast<std::uint8_t>(adapter - adapters.begin()),
                                           static_cast<std::uint8_t>(system.target),
                                           static_cast<std::uint8_t>(system.lun)};
    highestTarget = std::max(highestTarget, system.target);
  }
  // Counts only devices that got an address; with none, maxTargets is 1, and a highest target of
  // 254 gives 255.
  numbering.maxTargets = static_cast<std::uint8_t>(highestTarget + 1);
  return numbering;
}

}  // namespace romlift::layer
