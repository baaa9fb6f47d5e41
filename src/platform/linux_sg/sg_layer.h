// The built-in ASPI layer on Linux: the CD/DVD devices of the SCSI generic driver, each node
// opened read-write and exclusively for the whole run, and every command sent with SG_IO
// (the sg version 3 interface).
#pragma once

#include <string>
#include <vector>

#include "platform/layer/pass_through_layer.h"
#include "platform/linux_sg/sg_calls.h"
#include "platform/linux_sg/sysfs_devices.h"

namespace romlift::linux_sg {

class SgLayer : public layer::PassThroughLayer {
 public:
  // `calls` outlives the layer.
  explicit SgLayer(SgCalls& calls);
  ~SgLayer() override;
  SgLayer(const SgLayer&) = delete;
  SgLayer& operator=(const SgLayer&) = delete;

  // Lists the devices and opens the node of every CD/DVD device; those that open are the
  // layer's devices. Answers one message per device that could not be opened, saying why and
  // what the user can do.
  std::vector<std::string> attach();

  const std::vector<SgDevice>& devices() const { return devices_; }

 protected:
  layer::PassThroughOutcome execute(std::size_t device,
                                    const layer::PassThroughCommand& command) override;

 private:
  SgCalls& calls_;
  std::vector<SgDevice> devices_;
  std::vector<int> descriptors_;
};

// Why a node did not open, as the user reads it.
std::string openFailureMessage(const SgDevice& device, int error);

}  // namespace romlift::linux_sg
