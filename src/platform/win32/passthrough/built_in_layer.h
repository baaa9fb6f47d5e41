// The built-in layer as the program routes to it: the CD-ROM devices are opened by the first
// request that reaches it, so a run that uses an ASPI library, or the library alone, never
// opens them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/layer/entry_points.h"
#include "platform/win32/passthrough/cdrom_layer.h"
#include "platform/win32/passthrough/device_io.h"

namespace romlift::win32 {

class BuiltInLayer final : public layer::AspiLayer {
 public:
  // `io` outlives the layer.
  explicit BuiltInLayer(DeviceIo& io) : io_(io) {}

  std::uint32_t supportInfo() override { return opened().supportInfo(); }
  std::uint32_t sendCommand(void* srb) override { return opened().sendCommand(srb); }

  // What the devices have to tell the user (CdromLayer::takeAccessNotice); empty before any
  // request.
  std::string takeAccessNotice();
  // Where the devices are (CdromLayer::places); none before any request.
  std::vector<CdromPlace> places();

 private:
  CdromLayer& opened();

  DeviceIo& io_;
  std::mutex mutex_;
  std::unique_ptr<CdromLayer> layer_;
};

}  // namespace romlift::win32
