// A machine's SCSI generic devices made from a simulator scenario: a disk at sg0 and each
// simulated drive at sg1, sg2, ... on SCSI host (its adapter + 1), channel 0, its target and
// LUN, with the sysfs attributes the kernel would show and SG_IO requests answered by the
// simulator's drive model.
#pragma once

#include <scsi/sg.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/simulator.h"

namespace romlift::sg_preload {

class SimSgMachine {
 public:
  explicit SimSgMachine(sim::Scenario scenario);

  // "sg0", "sg1", ...
  std::vector<std::string> names() const;
  // The node of "/dev/sgN"; empty for any other path.
  std::optional<std::size_t> node(const std::string& path) const;
  // Target of the link "/sys/class/scsi_generic/sgN/device".
  std::optional<std::string> link(const std::string& path) const;
  // Contents of "/sys/class/scsi_generic/sgN/device/{type,vendor,model,rev}".
  std::optional<std::string> attribute(const std::string& path) const;
  // Answers SG_IO on `node`: 0, or -errno.
  int sgIo(std::size_t node, sg_io_hdr_t& request);

 private:
  struct Node {
    std::string name;
    std::uint32_t host = 0;
    sim::DeviceSpec device;
    std::uint8_t adapter = 0;
    bool simulated = false;
  };
  const Node* nodeOf(const std::string& path, const std::string& suffix) const;

  sim::WallClock clock_;
  sim::Simulator simulator_;
  std::vector<Node> nodes_;
  std::mutex mutex_;
};

}  // namespace romlift::sg_preload
