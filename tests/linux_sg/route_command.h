// A command as the drive layer hands it to the SCSI generic route, and the route over an attached
// layer with its drives found.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "drive/device.h"
#include "drive/drive_table.h"
#include "platform/linux_sg/sg_route.h"

namespace romlift::linux_sg {

// `cdb` padded with zeros to the 12 bytes every command block has; `data` the caller's bytes.
inline Command routeCommand(const std::vector<std::uint8_t>& cdb, Direction direction,
                            std::vector<std::uint8_t>& data) {
  Command command;
  std::copy_n(cdb.begin(), std::min(cdb.size(), command.cdb.size()), command.cdb.begin());
  command.direction = direction;
  command.data = data;
  return command;
}

// The route over `layer`, its drives found.
struct DiscoveredRoute {
  explicit DiscoveredRoute(SgLayer& layer) : route(layer) { route.discover(drives); }
  SgRoute route;
  DriveTable drives;
};

}  // namespace romlift::linux_sg
