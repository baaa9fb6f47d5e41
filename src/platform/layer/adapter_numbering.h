// How the drives a system carries are numbered for the program: each system host and channel
// that carries a drive is one host adapter, in ascending order; target and LUN are the system's.
// Every route over a system's own pass-through numbers its drives this way, so a drive keeps its
// address in traces and reports whichever route reaches it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace romlift::layer {

// Where the system puts a device: host (Windows: port), channel (path), target and LUN.
struct SystemAddress {
  std::uint32_t host = 0;
  std::uint32_t channel = 0;
  std::uint32_t target = 0;
  std::uint32_t lun = 0;
  auto operator<=>(const SystemAddress&) const = default;
};

// A drive's address as the program gives it: host adapter, target, LUN.
struct DeviceAddress {
  std::uint8_t hostAdapter = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  auto operator<=>(const DeviceAddress&) const = default;
};

struct AdapterNumbering {
  // Per device, in the order given; none for a device whose target or LUN does not fit an
  // address (target 255 and above, LUN 256 and above).
  std::vector<std::optional<DeviceAddress>> addresses;
  // The system host and channel of each adapter, by adapter number.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> adapters;
  // Enough targets for the highest target of any adapter.
  std::uint8_t maxTargets = 0;
};

AdapterNumbering numberAdapters(const std::vector<SystemAddress>& devices);

// The drives among `count` devices whose addresses `addressOf(device)` gives: those at LUN 0,
// in the order of their addresses, each with its device.
template <typename AddressOf>
std::vector<std::pair<DeviceAddress, std::size_t>> drivesInOrder(std::size_t count,
                                                                 AddressOf addressOf) {
  std::vector<std::pair<DeviceAddress, std::size_t>> found;
  for (std::size_t device = 0; device < count; ++device) {
    const std::optional<DeviceAddress> address = addressOf(device);
    if (address && address->lun == 0) found.emplace_back(*address, device);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace romlift::layer
