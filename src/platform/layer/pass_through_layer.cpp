/*
 * Answers ASPI requests from a fixed list of carried devices: carry numbers them, and sendCommand
 * sends each request block by its command code to a handler that looks up the address and writes
 * the answer back into the block. Every handler ends in finish, which stores the status atomically
 * in the block and returns it, so the returned value and the byte a caller polls agree. An exec
 * request is checked, turned into a PassThroughCommand that the derived class's execute runs, and
 * its outcome mapped back to ASPI status, sense bytes and transferred length. Time-outs set per
 * address bound each later command.
 */
#include "platform/layer/pass_through_layer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace romlift::layer {

namespace {

// The caller may poll the status byte from another thread while the request runs.
std::uint8_t finish(std::uint8_t& field, std::uint8_t status) {
  // The same value is returned so that each handler can end in one statement that both sets the
  // block and answers the caller.
  std::atomic_ref<std::uint8_t>(field).store(status);
  return status;
}

}  // namespace

// Until this runs the numbering is empty, so every request naming an adapter is refused with
// SS_INVALID_HA.
void PassThroughLayer::carry(std::vector<CarriedDevice> devices) {
  devices_ = std::move(devices);
  std::vector<SystemAddress> addresses;
  for (const CarriedDevice& device : devices_) addresses.push_back(device.address);
  numbering_ = numberAdapters(addresses);
}

std::optional<PassThroughLayer::AspiAddress> PassThroughLayer::aspiAddress(
    std::size_t device) const {
  // Devices the numbering gave no address, and indexes past its end, both come back empty.
  return device < numbering_.addresses.size() ? numbering_.addresses[device] : std::nullopt;
}

std::uint32_t PassThroughLayer::supportInfo() {
  const std::uint8_t count = adapterCount();
  const std::uint8_t status = count > 0 ? aspi::SS_COMP : aspi::SS_NO_ADAPTERS;
  // The status goes in bits 8 to 15 and the count in the low byte: with two adapters the result is
  // SS_COMP shifted up by eight, OR 2.
  return std::uint32_t{status} << 8 | count;
}

std::uint32_t PassThroughLayer::sendCommand(void* srb) {
  // Checked before any field is read; there is no block to write a status into.
  if (srb == nullptr) return aspi::SS_INVALID_SRB;
  auto* header = static_cast<aspi::SRB_Header*>(srb);
  switch (header->SRB_Cmd) {
    case aspi::SC_HA_INQUIRY:
      return haInquiry(*static_cast<aspi::SRB_HAInquiry*>(srb));
    case aspi::SC_GET_DEV_TYPE:
      return deviceType(*static_cast<aspi::SRB_GDEVBlock*>(srb));
    case aspi::SC_GETSET_TIMEOUTS:
      return timeouts(*static_cast<aspi::SRB_GetSetTimeouts*>(srb));
    case aspi::SC_EXEC_SCSI_CMD:
      return exec(*static_cast<aspi::SRB_ExecSCSICmd*>(srb));
    default:
      // An unknown command code still has its status set in the block, since a caller may poll it.
      return finish(header->SRB_Status, aspi::SS_INVALID_CMD);
  }
}

std::optional<std::size_t> PassThroughLayer::find(std::uint8_t ha, std::uint8_t target,
                                                  std::uint8_t lun, std::uint8_t& refusal) const {
  // The adapter is checked first, so a bad adapter number reads SS_INVALID_HA rather than
  // SS_NO_DEVICE.
  if (ha >= numbering_.adapters.size()) {
    refusal = aspi::SS_INVALID_HA;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < numbering_.addresses.size(); ++i) {
    // A linear search; the first carried device with that adapter, target and LUN wins.
    if (numbering_.addresses[i] == AspiAddress{ha, target, lun}) return i;
  }
  refusal = aspi::SS_NO_DEVICE;
  return std::nullopt;
}

std::uint8_t PassThroughLayer::haInquiry(aspi::SRB_HAInquiry& block) const {
  const std::uint8_t ha = block.SRB_HaId;
  if (ha >= numbering_.adapters.size()) return finish(block.SRB_Status, aspi::SS_INVALID_HA);
  static constexpr char kManager[] = "ASPI for WIN32";
  block.HA_Count = adapterCount();
  block.HA_SCSI_ID = 7;
  // Copied without its terminator; the rest of the field is left as the caller gave it.
  std::memcpy(block.HA_ManagerId, kManager, sizeof kManager - 1);
  // The system's own name of the adapter, for whoever reads it: "host 2:0" is host 2, channel 0.
  char identifier[sizeof block.HA_Identifier + 1] = {};
  std::snprintf(identifier, sizeof identifier, "host %u:%u",
                static_cast<unsigned>(numbering_.adapters[ha].first),
                static_cast<unsigned>(numbering_.adapters[ha].second));
  std::memcpy(block.HA_Identifier, identifier, sizeof block.HA_Identifier);
  block.HA_Unique[3] = numbering_.maxTargets;
  // Bytes 4 to 7: the longest transfer, least significant byte first.
  for (int i = 0; i < 4; ++i) {
    block.HA_Unique[4 + i] = static_cast<std::uint8_t>(kMaxTransfer >> (8 * i));
  }
  return finish(block.SRB_Status, aspi::SS_COMP);
}

std::uint8_t PassThroughLayer::deviceType(aspi::SRB_GDEVBlock& block) const {
  std::uint8_t refusal = 0;
  const auto device = find(block.SRB_HaId, block.SRB_Target, block.SRB_Lun, refusal);
  if (!device) return finish(block.SRB_Status, refusal);
  block.SRB_DeviceType = devices_[*device].type;
  return finish(block.SRB_Status, aspi::SS_COMP);
}

std::uint8_t PassThroughLayer::timeouts(aspi::SRB_GetSetTimeouts& block) {
  std::uint8_t refusal = 0;
  if (!find(block.SRB_HaId, block.SRB_Target, block.SRB_Lun, refusal)) {
    return finish(block.SRB_Status, refusal);
  }
  const DeviceAddress address{block.SRB_HaId, block.SRB_Target, block.SRB_Lun};
  if ((block.SRB_Flags & aspi::SRB_DIR_OUT) != 0) {
    timeouts_.set(address, block.SRB_Timeout);
  } else {
    block.SRB_Timeout = timeouts_.halfSeconds(address);
  }
  return finish(block.SRB_Status, aspi::SS_COMP);
}

std::uint8_t PassThroughLayer::exec(aspi::SRB_ExecSCSICmd& block) {
  // Marked pending before anything else, so a thread polling the block never sees a stale status
  // while the request runs.
  finish(block.SRB_Status, aspi::SS_PENDING);
  std::uint8_t refusal = 0;
  const auto device = find(block.SRB_HaId, block.SRB_Target, block.SRB_Lun, refusal);
  if (!device) return finish(block.SRB_Status, refusal);
  const bool in = (block.SRB_Flags & aspi::SRB_DIR_IN) != 0;
  const bool out = (block.SRB_Flags & aspi::SRB_DIR_OUT) != 0;
  // Checked before the other validity tests, so an oversized buffer is reported as too big even
  // when the block is otherwise malformed.
  if (block.SRB_BufLen > kMaxTransfer) return finish(block.SRB_Status, aspi::SS_BUFFER_TO_BIG);
  // Refused: both directions at once, an empty CDB or one longer than the block holds, or a length
  // with no buffer.
  if ((in && out) || block.SRB_CDBLen == 0 || block.SRB_CDBLen > sizeof block.CDBByte ||
      (block.SRB_BufLen > 0 && block.SRB_BufPointer == nullptr)) {
    return finish(block.SRB_Status, aspi::SS_INVALID_SRB);
  }

  PassThroughCommand command;
  command.cdb = std::span<const std::uint8_t>(block.CDBByte, block.SRB_CDBLen);
  // With neither direction flag the command moves no data, whatever SRB_BufLen says.
  if (in || out) {
    command.direction = in ? PassThroughCommand::Direction::in : PassThroughCommand::Direction::out;
    command.data = std::span<std::uint8_t>(block.SRB_BufPointer, block.SRB_BufLen);
  }
  // Before any SC_GETSET_TIMEOUTS for this address this is the default: 120 half-seconds, or 60000
  // ms.
  command.timeoutMs = timeouts_.milliseconds({block.SRB_HaId, block.SRB_Target, block.SRB_Lun});
  const PassThroughOutcome outcome = execute(*device, command);

  block.SRB_HaStat = outcome.hostStatus;
  block.SRB_TargStat = outcome.targetStatus;
  // A host failure ends as SS_ERR without copying sense, since the device never answered.
  if (outcome.hostStatus != aspi::HASTAT_OK) return finish(block.SRB_Status, aspi::SS_ERR);
  if (outcome.targetStatus == aspi::STATUS_CHKCOND) {
    // The smallest of what the caller asked for, what the block holds and what the system filled:
    // asked 14 and filled 18 copies 14 bytes.
    const std::size_t length = std::min<std::size_t>(
        {block.SRB_SenseLen, sizeof block.SenseArea, outcome.senseLength, outcome.sense.size()});
    std::memcpy(block.SenseArea, outcome.sense.data(), length);
  }
  // The request block's length tells the caller what really came back, as a layer that knows
  // it does; a caller that cannot read it there takes the whole length.
  if (in && outcome.transferred) {
    // Lowered, never raised: asked 2048 and transferred 36 leaves 36, while a count above the
    // request is clamped to it.
    block.SRB_BufLen =
        static_cast<std::uint32_t>(std::min<std::size_t>(*outcome.transferred, block.SRB_BufLen));
  }
  // Any nonzero SCSI status, a check condition for one, ends as SS_ERR.
  return finish(block.SRB_Status, outcome.targetStatus == 0 ? aspi::SS_COMP : aspi::SS_ERR);
}

}  // namespace romlift::layer
