/*
 * Works out, before the run, which drives the Windows program can name. It tries the ASPI library
 * first and falls back to the built-in CD-ROM route, together with the drive letters io reports.
 * It also maps a drive address back to its device path when the route has chosen the built-in way.
 */
#include "programs/windows/drive_names.h"

#include <string>
#include <utility>

#include "app/windows_drive_names.h"
#include "drive/discovery.h"
#include "drive/drive_table.h"

namespace romlift::win32 {

std::vector<app::ChoosableDrive> nameableDrives(System& system, CdromRoute* builtIn, DeviceIo& io,
                                                AspiInterposer* trace) {
  AspiLink link;
  DriveTable table;
  discoverDrives(system, link, table, trace);
  const bool library = link.aspiLibrary != nullptr;
  // The library is let go right after discovery, because only whether it loaded and what it found
  // are kept.
  releaseAspiLibrary(system, link);
  std::vector<app::BuiltInDevice> devices;
  std::vector<std::pair<std::string, std::string>> dosDevices;
  // Without the library, the table is emptied and refilled by the CD-ROM route, and that route's
  // places and the drive letters supply the extra names. With the library, these lists stay empty.
  if (!library && builtIn != nullptr) {
    table = DriveTable{};
    builtIn->discover(table);
    for (const CdromPlace& place : builtIn->places()) {
      devices.push_back(
          {place.path, {place.address.hostAdapter, place.address.target, place.address.lun}});
    }
    for (const std::string& name : io.dosDeviceNames()) {
      // Only drive letters are asked for what they stand for.
      if (name.size() == 2 && name[1] == ':')
        dosDevices.emplace_back(name, io.dosDeviceTarget(name));
    }
  }
  std::vector<AspiDeviceAddress> found;
  // Every drive in the table is named at LUN 0, whichever way filled it.
  for (std::uint8_t i = 0; i < table.driveCount; ++i) {
    found.push_back({table.drives[i].hostAdapter, table.drives[i].target, 0});
  }
  return app::windowsDriveNames(found, devices, dosDevices);
}

std::optional<DevicePlace> builtInPlace(const LibraryFirstRoute& route, const CdromRoute& builtIn,
                                        std::uint8_t hostAdapter, std::uint8_t target) {
  // Only a run that chose the CD-ROM route has a path and system address to give.
  if (!route.builtInChosen()) return std::nullopt;
  for (const CdromPlace& place : builtIn.places()) {
    if (place.address != layer::DeviceAddress{hostAdapter, target, 0}) continue;
    // The system address is written as host:channel:target:lun.
    return DevicePlace{place.path, std::to_string(place.system.host) + ":" +
                                       std::to_string(place.system.channel) + ":" +
                                       std::to_string(place.system.target) + ":" +
                                       std::to_string(place.system.lun)};
  }
  return std::nullopt;
}

}  // namespace romlift::win32
