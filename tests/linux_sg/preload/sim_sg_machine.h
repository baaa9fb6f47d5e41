// A machine's SCSI devices made from a simulator scenario: a disk at sg0 and each simulated
// drive at sg1, sg2, ... on SCSI host (its adapter + 1), channel 0, its target and LUN, with the
// sysfs attributes the kernel would show and SG_IO requests answered by the simulator's drive
// model. Each drive also has the CD-ROM driver (sr) bound with a block device sr0, sr1, ...
// (numbered 11:0, 11:1, ...), which a write of its address to the driver's unbind or bind file
// detaches or attaches, and a media polling interval. Every other sysfs path does not exist
// here, so nothing reaches the real machine's sysfs.
#pragma once

#include <scsi/sg.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/simulator.h"

namespace romlift::sg_preload {

struct MachineOptions {
  bool sgLoaded = true;                        // false: no SCSI generic nodes at all
  std::set<std::string> busy;                  // nodes ("sg1") another program holds
  std::set<std::string> denied;                // nodes this user may not open
  std::map<std::string, std::string> mounted;  // block device ("sr0") -> mount point
  std::string eventLog;                        // file for "write PATH TEXT" and "sgio NODE CDB"
};

class SimSgMachine {
 public:
  SimSgMachine(sim::Scenario scenario, MachineOptions options);

  // Whether the machine answers `path` (a sysfs path or the mount table) itself.
  static bool answers(const std::string& path);
  // The entries of a directory, or none when it does not exist.
  std::optional<std::vector<std::string>> directory(const std::string& path) const;
  // The node of "/dev/sgN" or "/dev/srN"; empty for any other path.
  std::optional<std::size_t> node(const std::string& path) const;
  // errno of opening node `index` with `flags` (0 when it opens), others' holds aside.
  int openError(std::size_t index, int flags) const;
  // Target of a link: a device's "device" and "device/driver".
  std::optional<std::string> link(const std::string& path) const;
  // Contents of an attribute file or of the mount table.
  std::optional<std::string> attribute(const std::string& path) const;
  // A write to an attribute: 0, or -errno.
  int writeAttribute(const std::string& path, const std::string& text);
  bool writable(const std::string& path) const;
  // Answers SG_IO on `node`: 0, or -errno.
  int sgIo(std::size_t node, sg_io_hdr_t& request);

 private:
  struct Node {
    std::string name;
    std::uint32_t host = 0;
    sim::DeviceSpec device;
    std::uint8_t adapter = 0;
    bool simulated = false;
    std::string block;  // "sr0" for a drive
    std::string blockNumber;
    bool bound = false;
    std::string pollMsecs = "2000";
    std::string address() const;
  };
  // The node whose sysfs entry (its sg entry or its block entry) is `path` minus `suffix`.
  const Node* nodeOf(const std::string& path, const std::string& suffix) const;
  void logEvent(const std::string& line) const;

  sim::WallClock clock_;
  sim::Simulator simulator_;
  MachineOptions options_;
  std::vector<Node> nodes_;
  std::mutex mutex_;
};

}  // namespace romlift::sg_preload
