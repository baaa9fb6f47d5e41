/*
 * Matches a name given by the user against the drives the run can reach, then against drives the
 * system shows but the run cannot use. The first reachable drive whose names include the name
 * wins. Otherwise an unusable drive that matches by device node or by host:channel:target:lun
 * gives a problem line carrying its reason. Otherwise the problem line lists the first name of
 * each reachable drive.
 */
#include "app/drive_choice.h"

#include <algorithm>

namespace romlift::app {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  // Only A–Z are folded and the lengths must be equal, so "d:" matches "D:" while other bytes must
  // match exactly.
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::string scsiName(const UnusableDrive& drive) {
  // For example, host 2, channel 0, target 0 and lun 0 give "2:0:0:0".
  return std::to_string(drive.host) + ":" + std::to_string(drive.channel) + ":" +
         std::to_string(drive.target) + ":" + std::to_string(drive.lun);
}

}  // namespace

std::string aspiName(const AspiDeviceAddress& address) {
  return std::to_string(address.hostAdapter) + ":" + std::to_string(address.target);
}

DriveChoice chooseDrive(const std::string& name, const std::vector<ChoosableDrive>& drives,
                        const std::vector<UnusableDrive>& unusable) {
  // Drives are tried in order, so when two drives share a name, the earlier one is chosen.
  for (const ChoosableDrive& drive : drives) {
    for (const std::string& known : drive.names) {
      if (sameName(known, name)) return {drive.address, {}};
    }
  }
  for (const UnusableDrive& drive : unusable) {
    if (sameName(drive.node, name) || sameName(scsiName(drive), name)) {
      return {std::nullopt, "the chosen drive " + name + " cannot be used (" + drive.reason + ")"};
    }
  }
  std::string known;
  for (const ChoosableDrive& drive : drives) {
    if (drive.names.empty()) continue;
    // Drives without names are left out, and only each drive's first name is listed, giving for
    // example "/dev/sg1, /dev/sr1".
    known += (known.empty() ? "" : ", ") + drive.names.front();
  }
  return {std::nullopt,
          "no CD/DVD drive is called " + name + " (" +
              (known.empty() ? std::string("the run found none") : "the drives found: " + known) +
              ")"};
}

}  // namespace romlift::app
