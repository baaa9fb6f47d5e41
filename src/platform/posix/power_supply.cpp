/*
 * Lists the power-supply folder once, reads a few one-line attributes of each supply and folds
 * them into one PowerState; a folder that cannot be listed, or holds no mains, USB or system
 * battery, gives the default state.
 */
#include "platform/posix/power_supply.h"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace romlift::posix {

namespace {

// The first line of an attribute, or none where the supply has no such attribute.
std::optional<std::string> attribute(const std::filesystem::path& supply, const char* name) {
  std::ifstream in(supply / name);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace

PowerState readPowerSupplies(const std::filesystem::path& root) {
  std::error_code error;
  std::filesystem::directory_iterator supplies(root, error);
  if (error) return {};
  bool mainsOnline = false, anySupply = false, discharging = false;
  int charge = 0, batteriesWithCharge = 0;
  for (const auto& entry : supplies) {
    const std::filesystem::path& supply = entry.path();
    const std::string type = attribute(supply, "type").value_or("");
    if (type == "Mains" || type == "USB") {
      anySupply = true;
      if (attribute(supply, "online") == "1") mainsOnline = true;
    } else if (type == "Battery" && attribute(supply, "scope").value_or("System") == "System") {
      anySupply = true;
      if (attribute(supply, "status") == "Discharging") discharging = true;
      if (const auto capacity = attribute(supply, "capacity")) {
        try {
          charge += std::stoi(*capacity);
          ++batteriesWithCharge;
        } catch (const std::exception&) {
          // An unreadable charge is left out of the mean.
        }
      }
    }
  }
  if (!anySupply) return {};
  PowerState power;
  // Battery is chosen only when some battery discharges and no mains or USB supply is online; any
  // other mix reads as mains.
  power.source =
      discharging && !mainsOnline ? PowerState::Source::battery : PowerState::Source::mains;
  // Integer mean of the readable charges: 80 and 55 give 135 / 2 = 67; with none readable, percent
  // keeps its default.
  if (batteriesWithCharge > 0) power.percent = charge / batteriesWithCharge;
  return power;
}

}  // namespace romlift::posix
