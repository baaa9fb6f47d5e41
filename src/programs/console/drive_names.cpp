/*
 * Builds the list the "--drive" switch matches against: one entry per usable drive, holding its
 * adapter/target/LUN address and the names a user may type. It is made either from the drives the
 * SCSI generic layer attached or from a simulated scenario's adapters.
 */
#include "programs/console/drive_names.h"

#include <cstdint>
#include <utility>

#include "drive/aspi.h"

namespace romlift::posix {

// The names a user may give each drive the SCSI generic layer carries ("/dev/sg1", "/dev/sr0",
// "2:0:0:0").
std::vector<app::ChoosableDrive> choosableOf(const linux_sg::SgLayer& drives) {
  std::vector<app::ChoosableDrive> choosable;
  for (std::size_t i = 0; i < drives.devices().size(); ++i) {
    const auto address = drives.address(i);
    // A device the layer gives no address for is left out, so nothing can name it.
    if (!address) continue;
    const linux_sg::SgDevice& device = drives.devices()[i];
    app::ChoosableDrive drive{{address->hostAdapter, address->target, address->lun},
                              {device.node, device.addressText()}};
    // The block device name is added only where the device has one.
    if (!device.blockName.empty()) drive.names.push_back("/dev/" + device.blockName);
    choosable.push_back(std::move(drive));
  }
  return choosable;
}

// The simulated CD/DVD drives, each named by its adapter and target ("0:1").
std::vector<app::ChoosableDrive> choosableOf(const sim::Scenario& scenario) {
  std::vector<app::ChoosableDrive> choosable;
  for (std::size_t adapter = 0; adapter < scenario.adapters.size(); ++adapter) {
    for (const sim::DeviceSpec& device : scenario.adapters[adapter].devices) {
      // Only LUN 0 CD-ROM devices whose target lies below the adapter's target count are offered.
      // The adapter's index in the list becomes its host adapter number.
      if (device.lun != 0 || device.type != aspi::DTYPE_CDROM ||
          device.target >= scenario.adapters[adapter].maxTargets) {
        continue;
      }
      const AspiDeviceAddress address{static_cast<std::uint8_t>(adapter), device.target, 0};
      choosable.push_back({address, {app::aspiName(address)}});
    }
  }
  return choosable;
}

}  // namespace romlift::posix
