#include "sim_sg_machine.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/aspi.h"

namespace romlift::sg_preload {

namespace {

// The kernel's host byte for an address nobody answers, and its driver byte for sense data.
constexpr unsigned short kDidNoConnect = 0x01;
constexpr unsigned short kDriverSense = 0x08;

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text + "\n";
}

}  // namespace

SimSgMachine::SimSgMachine(sim::Scenario scenario) : simulator_(std::move(scenario), clock_) {
  Node disk;
  disk.name = "sg0";
  disk.device.type = 0;
  disk.device.vendor = "ATA";
  disk.device.product = "FAKE DISK";
  disk.device.revision = "0001";
  nodes_.push_back(disk);
  const auto& adapters = simulator_.scenario().adapters;
  for (std::size_t ha = 0; ha < adapters.size(); ++ha) {
    for (const sim::DeviceSpec& device : adapters[ha].devices) {
      Node node;
      node.name = "sg" + std::to_string(nodes_.size());
      node.host = static_cast<std::uint32_t>(ha + 1);
      node.device = device;
      node.adapter = static_cast<std::uint8_t>(ha);
      node.simulated = true;
      nodes_.push_back(node);
    }
  }
}

std::vector<std::string> SimSgMachine::names() const {
  std::vector<std::string> names;
  for (const Node& node : nodes_) names.push_back(node.name);
  return names;
}

std::optional<std::size_t> SimSgMachine::node(const std::string& path) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (path == "/dev/" + nodes_[i].name) return i;
  }
  return std::nullopt;
}

const SimSgMachine::Node* SimSgMachine::nodeOf(const std::string& path,
                                               const std::string& suffix) const {
  for (const Node& node : nodes_) {
    if (path == "/sys/class/scsi_generic/" + node.name + suffix) return &node;
  }
  return nullptr;
}

std::optional<std::string> SimSgMachine::link(const std::string& path) const {
  const Node* node = nodeOf(path, "/device");
  if (node == nullptr) return std::nullopt;
  return "../../../" + std::to_string(node->host) + ":0:" + std::to_string(node->device.target) +
         ":" + std::to_string(node->device.lun);
}

std::optional<std::string> SimSgMachine::attribute(const std::string& path) const {
  if (const Node* node = nodeOf(path, "/device/type")) {
    return std::to_string(node->device.type) + "\n";
  }
  if (const Node* node = nodeOf(path, "/device/vendor")) return padded(node->device.vendor, 8);
  if (const Node* node = nodeOf(path, "/device/model")) return padded(node->device.product, 16);
  if (const Node* node = nodeOf(path, "/device/rev")) return padded(node->device.revision, 4);
  return std::nullopt;
}

int SimSgMachine::sgIo(std::size_t index, sg_io_hdr_t& request) {
  if (request.interface_id != 'S' || request.cmd_len == 0 || request.cmd_len > 16 ||
      request.cmdp == nullptr || request.iovec_count != 0) {
    return -EINVAL;
  }
  std::lock_guard lock(mutex_);
  const Node& node = nodes_[index];
  request.status = 0;
  request.masked_status = 0;
  request.host_status = 0;
  request.driver_status = 0;
  request.sb_len_wr = 0;
  request.resid = 0;
  request.info = SG_INFO_OK;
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
  std::uint8_t status = std::atomic_ref<std::uint8_t>(block.SRB_Status).load();
  while (status == aspi::SS_PENDING)
    status = std::atomic_ref<std::uint8_t>(block.SRB_Status).load();

  switch (status) {
    case aspi::SS_COMP:
      return 0;
    case aspi::SS_ERR: {
      request.status = block.SRB_TargStat;
      request.masked_status = static_cast<unsigned char>(block.SRB_TargStat >> 1);
      request.driver_status = kDriverSense;
      const std::size_t length = std::min<std::size_t>(request.mx_sb_len, sizeof block.SenseArea);
      if (request.sbp != nullptr) std::memcpy(request.sbp, block.SenseArea, length);
      request.sb_len_wr = static_cast<unsigned char>(request.sbp != nullptr ? length : 0);
      request.info = SG_INFO_CHECK;
      return 0;
    }
    case aspi::SS_NO_DEVICE:
    case aspi::SS_INVALID_HA:
      request.host_status = kDidNoConnect;
      request.info = SG_INFO_CHECK;
      return 0;
    default:
      return -EINVAL;
  }
}

}  // namespace romlift::sg_preload
