#include "platform/linux_sg/sysfs_devices.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace romlift::linux_sg {

namespace {

std::string trimmed(std::string text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string SgDevice::description() const {
  const auto a = address;
  return vendor + " " + model + " " + revision + " (" + node + ", SCSI " + std::to_string(a.host) +
         ":" + std::to_string(a.channel) + ":" + std::to_string(a.target) + ":" +
         std::to_string(a.lun) + ")";
}

std::optional<layer::SystemAddress> parseScsiAddress(const std::string& name) {
  std::uint32_t parts[4] = {};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t colon = i < 3 ? name.find(':', start) : name.size();
    if (colon == std::string::npos) return std::nullopt;
    const auto value = number(std::string_view(name).substr(start, colon - start));
    if (!value) return std::nullopt;
    parts[i] = *value;
    start = colon + 1;
  }
  return layer::SystemAddress{parts[0], parts[1], parts[2], parts[3]};
}

std::vector<SgDevice> listSgDevices(SgCalls& calls) {
  std::vector<SgDevice> devices;
  for (const std::string& name : calls.listDirectory(kScsiGenericClass)) {
    const std::string device = std::string(kScsiGenericClass) + "/" + name + "/device";
    const auto link = calls.readLink(device);
    const auto type = calls.readText(device + "/type");
    if (!link || !type) continue;
    const auto address = parseScsiAddress(link->substr(link->find_last_of('/') + 1));
    const auto typeNumber = number(trimmed(*type));
    if (!address || !typeNumber || *typeNumber > 0x1F) continue;
    SgDevice found;
    found.node = "/dev/" + name;
    found.address = *address;
    found.type = static_cast<std::uint8_t>(*typeNumber);
    found.vendor = trimmed(calls.readText(device + "/vendor").value_or(""));
    found.model = trimmed(calls.readText(device + "/model").value_or(""));
    found.revision = trimmed(calls.readText(device + "/rev").value_or(""));
    devices.push_back(std::move(found));
  }
  std::sort(devices.begin(), devices.end(),
            [](const SgDevice& a, const SgDevice& b) { return a.address < b.address; });
  return devices;
}

}  // namespace romlift::linux_sg
