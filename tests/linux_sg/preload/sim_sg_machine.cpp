/*
 * Simulates a machine's SCSI devices from a scenario for the SG preload. The constructor lays out
 * the nodes: an unsimulated disk first, then one node per scenario drive. The query methods map
 * sysfs, /dev and mount-table paths onto those nodes, mostly through nodeOf. writeAttribute
 * changes a node's binding or poll interval, and sgIo turns an SG_IO header into an ASPI exec
 * request for the simulator, then writes the drive's outcome back into the header. Both take the
 * mutex, and the indices returned by node() are what openError and sgIo expect.
 */
#include "sim_sg_machine.h"

#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "drive/aspi.h"

namespace romlift::sg_preload {

namespace {

// The kernel's host byte for an address nobody answers, and its driver byte for sense data.
constexpr unsigned short kDidNoConnect = 0x01;
constexpr unsigned short kDriverSense = 0x08;

// Pads to at least `width` but never truncates: "ATA" at width 8 gives "ATA     \n", while a
// ten-character vendor stays ten characters plus the newline.
std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text + "\n";
}

}  // namespace

SimSgMachine::SimSgMachine(sim::Scenario scenario, MachineOptions options)
    : simulator_(std::move(scenario), clock_), options_(std::move(options)) {
  // The disk is not simulated, has no block device and is never bound, so /sys/class/block never
  // lists it and sgIo answers it as an address nobody answers.
  Node disk;
  disk.name = "sg0";
  disk.device.type = 0;
  disk.device.vendor = "ATA";
  disk.device.product = "FAKE DISK";
  disk.device.revision = "0001";
  nodes_.push_back(disk);
  const auto& adapters = simulator_.scenario().adapters;
  int drives = 0;
  for (std::size_t ha = 0; ha < adapters.size(); ++ha) {
    for (const sim::DeviceSpec& device : adapters[ha].devices) {
      Node node;
      // Names follow the vector's size, so with the disk at index 0 the first drive is sg1. Block
      // names count drives only, so sg1 pairs with sr0 and sg2 with sr1, across all adapters.
      node.name = "sg" + std::to_string(nodes_.size());
      // Adapter 0 shows as host 1, so the first drive's address is "1:0:0:0", which is the text a
      // bind or unbind write must carry.
      node.host = static_cast<std::uint32_t>(ha + 1);
      node.device = device;
      node.adapter = static_cast<std::uint8_t>(ha);
      node.simulated = true;
      node.block = "sr" + std::to_string(drives);
      node.blockNumber = "11:" + std::to_string(drives);
      node.bound = true;
      ++drives;
      nodes_.push_back(node);
    }
  }
}

std::string SimSgMachine::Node::address() const {
  return std::to_string(host) + ":0:" + std::to_string(device.target) + ":" +
         std::to_string(device.lun);
}

bool SimSgMachine::answers(const std::string& path) {
  return path.starts_with("/sys/") || path == "/proc/self/mountinfo";
}

std::optional<std::vector<std::string>> SimSgMachine::directory(const std::string& path) const {
  std::vector<std::string> names;
  if (path == "/sys/class/scsi_generic") {
    // Without sg loaded, the class directory is absent rather than empty.
    if (!options_.sgLoaded) return std::nullopt;
    for (const Node& node : nodes_) names.push_back(node.name);
    return names;
  }
  if (path == "/sys/class/block") {
    for (const Node& node : nodes_) {
      if (node.bound) names.push_back(node.block);
    }
    return names;
  }
  // A device's block directory exists only while sr is bound, so an unbound drive shows no block
  // entry.
  if (const Node* node = nodeOf(path, "/device/block"); node != nullptr && node->bound) {
    return std::vector<std::string>{node->block};
  }
  return std::nullopt;
}

std::optional<std::size_t> SimSgMachine::node(const std::string& path) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    // With sg unloaded only /dev/srN resolves, and an unbound drive loses its srN node. The disk
    // is reachable only as /dev/sg0.
    if (options_.sgLoaded && path == "/dev/" + nodes_[i].name) return i;
    if (nodes_[i].bound && path == "/dev/" + nodes_[i].block) return i;
  }
  return std::nullopt;
}

int SimSgMachine::openError(std::size_t index, int flags) const {
  const Node& node = nodes_[index];
  // A denied node fails first. A busy node fails only when O_EXCL is asked, so a plain open of it
  // succeeds.
  if (options_.denied.contains(node.name)) return EACCES;
  if (options_.busy.contains(node.name) && (flags & O_EXCL) != 0) return EBUSY;
  return 0;
}

const SimSgMachine::Node* SimSgMachine::nodeOf(const std::string& path,
                                               const std::string& suffix) const {
  for (const Node& node : nodes_) {
    // The first node whose full path matches wins. Block paths reach bound nodes only, and sg
    // paths reach nodes only while sg is loaded.
    if (options_.sgLoaded && path == "/sys/class/scsi_generic/" + node.name + suffix) {
      return &node;
    }
    if (node.bound && path == "/sys/class/block/" + node.block + suffix) return &node;
  }
  return nullptr;
}

std::optional<std::string> SimSgMachine::link(const std::string& path) const {
  // The link is relative, three levels up to the SCSI address entry: sg1 gives "../../../1:0:0:0".
  if (const Node* node = nodeOf(path, "/device")) return "../../../" + node->address();
  if (const Node* node = nodeOf(path, "/device/driver"); node != nullptr && node->bound) {
    return "../../../../../../bus/scsi/drivers/sr";
  }
  return std::nullopt;
}

std::optional<std::string> SimSgMachine::attribute(const std::string& path) const {
  if (const Node* node = nodeOf(path, "/device/type")) {
    return std::to_string(node->device.type) + "\n";
  }
  if (const Node* node = nodeOf(path, "/device/vendor")) return padded(node->device.vendor, 8);
  if (const Node* node = nodeOf(path, "/device/model")) return padded(node->device.product, 16);
  if (const Node* node = nodeOf(path, "/device/rev")) return padded(node->device.revision, 4);
  for (const Node& node : nodes_) {
    if (!node.bound) continue;
    // The dev number is reachable two ways: under the device's own block subdirectory, checked to
    // belong to this same node, or directly under /sys/class/block.
    if (nodeOf(path, "/device/block/" + node.block + "/dev") == &node ||
        path == "/sys/class/block/" + node.block + "/dev") {
      return node.blockNumber + "\n";
    }
    if (path == "/sys/block/" + node.block + "/events_poll_msecs") return node.pollMsecs + "\n";
  }
  if (path == "/proc/self/mountinfo") {
    // The root ext4 line is always there. One iso9660 line follows for each bound drive that has a
    // mount point in the options.
    std::string table = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    for (const Node& node : nodes_) {
      const auto mount = options_.mounted.find(node.block);
      if (!node.bound || mount == options_.mounted.end()) continue;
      std::string point;
      // Spaces are escaped as in the kernel's mount table: "/media/my disc" becomes
      // "/media/my\040disc".
      for (const char c : mount->second)
        point += c == ' ' ? std::string("\\040") : std::string(1, c);
      table += "90 21 " + node.blockNumber + " / " + point + " ro,relatime - iso9660 /dev/" +
               node.block + " ro\n";
    }
    return table;
  }
  return std::nullopt;
}

bool SimSgMachine::writable(const std::string& path) const {
  if (path == "/sys/bus/scsi/drivers/sr/unbind" || path == "/sys/bus/scsi/drivers/sr/bind") {
    return true;
  }
  for (const Node& node : nodes_) {
    if (node.bound && path == "/sys/block/" + node.block + "/events_poll_msecs") return true;
  }
  return false;
}

int SimSgMachine::writeAttribute(const std::string& path, const std::string& written) {
  std::lock_guard lock(mutex_);
  logEvent("write " + path + " " + written);
  std::string text = written;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const bool unbind = path == "/sys/bus/scsi/drivers/sr/unbind";
  if (unbind || path == "/sys/bus/scsi/drivers/sr/bind") {
    for (Node& node : nodes_) {
      // Only simulated nodes can be bound or unbound; the disk never matches.
      if (!node.simulated || node.address() != text) continue;
      // Unbinding an unbound drive gives -ENODEV and binding a bound one gives -EBUSY, both
      // leaving its state as it was. A real change resets the poll interval to "2000".
      if (node.bound == !unbind) return unbind ? -ENODEV : -EBUSY;
      node.bound = !unbind;
      node.pollMsecs = "2000";
      return 0;
    }
    return -ENODEV;
  }
  for (Node& node : nodes_) {
    // The poll interval is stored as written, minus trailing whitespace, without checking that it
    // is a number.
    if (node.bound && path == "/sys/block/" + node.block + "/events_poll_msecs") {
      node.pollMsecs = text;
      return 0;
    }
  }
  // Every other path refuses the write with -EACCES.
  return -EACCES;
}

void SimSgMachine::logEvent(const std::string& line) const {
  if (options_.eventLog.empty()) return;
  std::ofstream(options_.eventLog, std::ios::app) << line << "\n";
}

int SimSgMachine::sgIo(std::size_t index, sg_io_hdr_t& request) {
  // Malformed headers are rejected before the lock and before logging, so they leave no event
  // line.
  if (request.interface_id != 'S' || request.cmd_len == 0 || request.cmd_len > 16 ||
      request.cmdp == nullptr || request.iovec_count != 0) {
    return -EINVAL;
  }
  std::lock_guard lock(mutex_);
  const Node& node = nodes_[index];
  if (!options_.eventLog.empty()) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string cdb;
    // Only the first three CDB bytes are logged, in hex: a CDB starting F3 0F 01 logs "F30F01".
    for (std::size_t i = 0; i < std::min<std::size_t>(request.cmd_len, 3); ++i) {
      cdb += kHex[request.cmdp[i] >> 4];
      cdb += kHex[request.cmdp[i] & 0x0F];
    }
    logEvent("sgio " + node.name + " " + cdb + (node.bound ? " sr-attached" : ""));
  }
  // Every output field is reset, so a header the caller reuses never carries values from an
  // earlier command.
  request.status = 0;
  request.masked_status = 0;
  request.host_status = 0;
  request.driver_status = 0;
  request.sb_len_wr = 0;
  request.resid = 0;
  request.info = SG_INFO_OK;
  // The unsimulated disk answers the way a missing target does.
  if (!node.simulated) {
    request.host_status = kDidNoConnect;
    request.info = SG_INFO_CHECK;
    return 0;
  }

  // The request as an ASPI exec request to the simulated drive.
  aspi::SRB_ExecSCSICmd block{};
  block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.SRB_HaId = node.adapter;
  block.SRB_Target = node.device.target;
  block.SRB_Lun = node.device.lun;
  // Only from-device and to-device transfers set a direction. Any other leaves the flags at 0, and
  // no buffer is passed.
  if (request.dxfer_direction == SG_DXFER_FROM_DEV) block.SRB_Flags = aspi::SRB_DIR_IN;
  if (request.dxfer_direction == SG_DXFER_TO_DEV) block.SRB_Flags = aspi::SRB_DIR_OUT;
  if (block.SRB_Flags != 0) {
    block.SRB_BufLen = request.dxfer_len;
    block.SRB_BufPointer = static_cast<std::uint8_t*>(request.dxferp);
  }
  block.SRB_SenseLen = sizeof block.SenseArea;
  block.SRB_CDBLen = request.cmd_len;
  std::memcpy(block.CDBByte, request.cmdp, request.cmd_len);
  simulator_.sendCommand(&block);
  // The status is read through atomic_ref and polled until it leaves SS_PENDING, so the header is
  // filled only once the simulator has ended the command.
  std::uint8_t status = std::atomic_ref<std::uint8_t>(block.SRB_Status).load();
  while (status == aspi::SS_PENDING)
    status = std::atomic_ref<std::uint8_t>(block.SRB_Status).load();

  switch (status) {
    case aspi::SS_COMP:
      // A drive that answered short lowered the block's length: the rest is the residue, as the
      // kernel reports what it did not fill.
      if (block.SRB_Flags == aspi::SRB_DIR_IN && block.SRB_BufLen < request.dxfer_len) {
        // With dxfer_len 128 and the block's length lowered to 100, resid is 28.
        request.resid = static_cast<int>(request.dxfer_len - block.SRB_BufLen);
      }
      return 0;
    case aspi::SS_ERR: {
      request.status = block.SRB_TargStat;
      // The status is shifted right by one, so CHECK CONDITION 0x02 gives a masked status of 0x01.
      request.masked_status = static_cast<unsigned char>(block.SRB_TargStat >> 1);
      request.driver_status = kDriverSense;
      // Sense is copied only up to the caller's mx_sb_len. Without a sense buffer, sb_len_wr stays
      // 0.
      const std::size_t length = std::min<std::size_t>(request.mx_sb_len, sizeof block.SenseArea);
      if (request.sbp != nullptr) std::memcpy(request.sbp, block.SenseArea, length);
      request.sb_len_wr = static_cast<unsigned char>(request.sbp != nullptr ? length : 0);
      request.info = SG_INFO_CHECK;
      return 0;
    }
    // A missing device or adapter is reported as no connection while the call itself still
    // succeeds.
    case aspi::SS_NO_DEVICE:
    case aspi::SS_INVALID_HA:
      request.host_status = kDidNoConnect;
      request.info = SG_INFO_CHECK;
      return 0;
    default:
      // Any other status fails the request with -EINVAL.
      return -EINVAL;
  }
}

}  // namespace romlift::sg_preload
