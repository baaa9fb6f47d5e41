/*
 * Reads the kernel's sysfs class directories into SgDevice records. For each entry, describe
 * follows its device link to the host:channel:target:lun name and reads the peripheral type and
 * the identification attributes. It drops any entry whose link, type or address is missing or
 * malformed. The two listing functions differ only in which directory they walk and where the
 * block device comes from, and both sort their result by address.
 */
#include "platform/linux_sg/sysfs_devices.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/posix/terminal_text.h"

namespace romlift::linux_sg {

namespace {

std::string trimmed(std::string text) {
  const auto end = text.find_last_not_of(" \t\r\n");
  // Only trailing whitespace goes; an all-blank text becomes empty, because npos makes the erase
  // start at 0.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, a sign, trailing characters or a value past 32 bits all give none; for example "12
  // " fails because end stops at the blank.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::string lastPart(const std::string& path) {
  // With no slash, npos + 1 wraps to 0 and the whole path comes back.
  return path.substr(path.find_last_of('/') + 1);
}

std::optional<std::string> attribute(SgCalls& calls, const std::string& path) {
  const auto text = calls.readText(path, kAttributeLimit);
  if (!text) return std::nullopt;
  return trimmed(*text);
}

// The device behind `entry` (a class directory's entry) as sysfs describes it; none when
// sysfs leaves out its address or type. `node` and the block device are filled by the caller.
std::optional<SgDevice> describe(SgCalls& calls, const std::string& entry) {
  const std::string device = entry + "/device";
  const auto link = calls.readLink(device);
  const auto type = attribute(calls, device + "/type");
  if (!link || !type) return std::nullopt;
  const auto address = parseScsiAddress(lastPart(*link));
  const auto typeNumber = number(*type);
  // A peripheral type is five bits, so a value above 0x1F is refused along with the whole entry.
  if (!address || !typeNumber || *typeNumber > 0x1F) return std::nullopt;
  SgDevice found;
  found.address = *address;
  found.type = static_cast<std::uint8_t>(*typeNumber);
  found.vendor = attribute(calls, device + "/vendor").value_or("");
  found.model = attribute(calls, device + "/model").value_or("");
  found.revision = attribute(calls, device + "/rev").value_or("");
  // Without a driver link, driver stays empty.
  if (const auto driver = calls.readLink(device + "/driver")) found.driver = lastPart(*driver);
  return found;
}

void sortByAddress(std::vector<SgDevice>& devices) {
  std::sort(devices.begin(), devices.end(),
            [](const SgDevice& a, const SgDevice& b) { return a.address < b.address; });
}

}  // namespace

std::string SgDevice::description() const {
  return posix::escapedText(vendor + " " + model + " " + revision) + " (" + node + ", SCSI " +
         addressText() + ")";
}

std::string SgDevice::addressText() const {
  return std::to_string(address.host) + ":" + std::to_string(address.channel) + ":" +
         std::to_string(address.target) + ":" + std::to_string(address.lun);
}

std::optional<layer::SystemAddress> parseScsiAddress(const std::string& name) {
  std::uint32_t parts[4] = {};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The fourth part runs to the end of the name. For example "2:0:3:0" splits at positions 1, 3
    // and 5; "2:0:3" fails when the third colon is not found, and "2:0:3:0:1" fails because "0:1"
    // is no number.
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
    const std::string entry = std::string(kScsiGenericClass) + "/" + name;
    auto found = describe(calls, entry);
    if (!found) continue;
    found->node = "/dev/" + name;
    const std::string blocks = entry + "/device/block";
    // When the block directory lists several entries the last one listed wins; when it lists none,
    // both fields stay empty.
    for (const std::string& block : calls.listDirectory(blocks)) {
      found->blockName = block;
      found->blockNumber = attribute(calls, blocks + "/" + block + "/dev").value_or("");
    }
    devices.push_back(std::move(*found));
  }
  sortByAddress(devices);
  return devices;
}

std::vector<SgDevice> listCdromBlockDevices(SgCalls& calls) {
  std::vector<SgDevice> devices;
  for (const std::string& name : calls.listDirectory(kBlockClass)) {
    // Only names starting with "sr" are taken; every other block device is skipped.
    if (!name.starts_with("sr")) continue;
    const std::string entry = std::string(kBlockClass) + "/" + name;
    auto found = describe(calls, entry);
    if (!found) continue;
    found->node = "/dev/" + name;
    found->blockName = name;
    found->blockNumber = attribute(calls, entry + "/dev").value_or("");
    devices.push_back(std::move(*found));
  }
  sortByAddress(devices);
  return devices;
}

}  // namespace romlift::linux_sg
