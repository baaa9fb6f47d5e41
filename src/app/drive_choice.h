// One chosen drive ("/drive=NAME", "--drive NAME"): the drive is named as the system names it
// (Linux: "/dev/sg1", "/dev/sr0", "2:0:0:0"; Windows: "\\.\CdRom1", "D:"; simulated drives:
// "0:1", adapter:target). The front end lists what it knows of each drive before the run; the
// name is matched here, and the run then looks at that drive alone: the others get nothing
// after discovery and are listed in the report as not chosen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "seams/system.h"

namespace romlift::app {

// A CD/DVD drive the run can reach, by its ASPI address and every name the system gives it.
struct ChoosableDrive {
  AspiDeviceAddress address;
  std::vector<std::string> names;
};

// The address of the chosen drive, or the line that says why no drive is chosen: the name
// matches no drive, or a drive the system shows but the run cannot use (then why not).
struct DriveChoice {
  std::optional<AspiDeviceAddress> address;
  std::string problem;
};

// Names are compared without regard to case, as Windows names its drives.
DriveChoice chooseDrive(const std::string& name, const std::vector<ChoosableDrive>& drives,
                        const std::vector<UnusableDrive>& unusable);

// "0:1": the simulated drive's name, adapter and target.
std::string aspiName(const AspiDeviceAddress& address);

}  // namespace romlift::app
