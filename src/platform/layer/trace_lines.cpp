/*
 * Builds the JSON trace lines, one per finished request, as ordered objects so that the fields
 * come out in the order they are inserted. Each simple request has its own line builder; an exec
 * request goes through execRecord, which copies what the block tells, and then execLine, which
 * starts from execHead and adds the time-out, the sent flag, the statuses, the sense bytes and the
 * returned data in that order. The overload of execLine that takes a block builds only the head,
 * so the lines it gives are the start of the full ones.
 */
#include "platform/layer/trace_lines.h"

#include <algorithm>
#include <span>

#include "platform/layer/trace_log.h"
#include "scsi/codes.h"
#include "scsi/sense.h"

namespace romlift::layer {

namespace {

const char* directionName(Direction direction) {
  switch (direction) {
    case Direction::in:
      return "in";
    case Direction::out:
      return "out";
    case Direction::none:
      break;
  }
  // Only reached for a value outside the enumeration.
  return "none";
}

Direction directionOf(std::uint8_t flags) {
  // IN is tested first, so a block that sets both flags is traced as reading.
  if ((flags & aspi::SRB_DIR_IN) != 0) return Direction::in;
  if ((flags & aspi::SRB_DIR_OUT) != 0) return Direction::out;
  return Direction::none;
}

// Whole seconds where the time-out has them, else the half.
TraceLine seconds(std::uint32_t halfSeconds) {
  // An even count stays an integer, 120 giving 60; an odd one becomes a fraction, 3 giving 1.5.
  if (halfSeconds % 2 == 0) return halfSeconds / 2;
  return halfSeconds / 2.0;
}

// What was asked, and the status: every exec line starts so.

}  // namespace

TraceLine supportLine(std::uint64_t t, std::uint32_t info) {
  return {{"t", t},
          {"req", "support"},
          {"adapters", aspi::supportAdapterCount(info)},
          {"status", aspi::supportStatus(info)}};
}

TraceLine haInquiryLine(std::uint64_t t, const aspi::SRB_HAInquiry& block, std::uint8_t status) {
  TraceLine line{{"t", t}, {"req", "ha_inquiry"}, {"ha", block.SRB_HaId}, {"status", status}};
  // The block's fields are filled only on success, so the target count is left out otherwise.
  if (status == aspi::SS_COMP) line["maxTargets"] = block.HA_Unique[3];
  return line;
}

TraceLine devTypeLine(std::uint64_t t, const aspi::SRB_GDEVBlock& block, std::uint8_t status) {
  TraceLine line{{"t", t},
                 {"req", "dev_type"},
                 {"ha", block.SRB_HaId},
                 {"target", block.SRB_Target},
                 {"lun", block.SRB_Lun},
                 {"status", status}};
  if (status == aspi::SS_COMP) line["type"] = block.SRB_DeviceType;
  return line;
}

TraceLine timeoutsLine(std::uint64_t t, const aspi::SRB_GetSetTimeouts& block,
                       std::uint8_t status) {
  return {{"t", t},
          {"req", "timeouts"},
          {"ha", block.SRB_HaId},
          {"target", block.SRB_Target},
          {"lun", block.SRB_Lun},
          {"timeout", std::uint32_t{block.SRB_Timeout}},
          {"status", status}};
}

TraceLine unknownLine(std::uint64_t t, std::uint8_t command, std::uint8_t status) {
  return {{"t", t}, {"req", "unknown"}, {"cmd", command}, {"status", status}};
}

TraceLine execHead(const ExecRecord& record, std::uint8_t senseKey) {
  // At most 16 CDB bytes are written as hex, whatever the record holds.
  const std::size_t cdbLength = std::min<std::size_t>(record.cdb.size(), 16);
  TraceLine line{{"t", record.t},
                 {"req", "exec"},
                 {"ha", record.address.hostAdapter},
                 {"target", record.address.target},
                 {"lun", record.address.lun},
                 {"cdb", toHex(record.cdb.data(), cdbLength)},
                 {"dir", directionName(record.direction)},
                 {"len", record.length}};
  // Only a command that was sent and ended as SS_COMP or SS_ERR can have put data on the bus.
  const bool reachedDrive =
      record.sent && (record.status == aspi::SS_COMP || record.status == aspi::SS_ERR);
  // A zero length with no buffer still gets a CRC, that of no bytes.
  if (reachedDrive && record.direction == Direction::out &&
      (record.data != nullptr || record.length == 0)) {
    line["crc32"] = crc32Hex(std::span<const std::uint8_t>(record.data, record.length));
  }
  line["status"] = record.status;
  line["senseKey"] = senseKey;
  return line;
}

TraceLine execLine(const ExecRecord& record) {
  const bool failed = record.sent && record.status == aspi::SS_ERR;
  const bool checkCondition = failed && record.targetStatus == scsi::kCheckCondition;
  // Sense is decoded only for a check condition; when nothing can be decoded the head's sense key
  // is 0.
  const std::optional<scsi::SenseFacts> facts =
      checkCondition ? scsi::decodeSense(record.sense) : std::nullopt;
  TraceLine line = execHead(record, facts ? facts->key : 0);
  // After what the simulator records too, so that its lines stay the start of these.
  if (record.timeoutHalfSeconds) line["timeout"] = seconds(*record.timeoutHalfSeconds);
  if (!record.sent) {
    // Refused before any drive: nothing of a bus or a drive to tell.
    line["sent"] = false;
    return line;
  }
  if (failed) {
    line["hostStatus"] = record.hostStatus;
    line["targetStatus"] = record.targetStatus;
    if (checkCondition) {
      line["sense"] = toHex(record.sense.data(), record.sense.size());
      // A unit attention with why the drive raised it.
      if (facts && facts->key == scsi::kUnitAttention) {
        line["asc"] = facts->asc;
        line["ascq"] = facts->ascq;
      }
    }
  }
  // Data is shown only for a completed read with a buffer, cut to kTracedDataLimit: a 2048-byte
  // read shows its first 512 bytes as 1024 hex digits.
  if (record.status == aspi::SS_COMP && record.direction == Direction::in &&
      record.data != nullptr) {
    line["data"] = toHex(record.data, std::min<std::size_t>(record.length, kTracedDataLimit));
  }
  return line;
}

ExecRecord execRecord(std::uint64_t t, const aspi::SRB_ExecSCSICmd& block, std::uint32_t length,
                      std::uint8_t status) {
  ExecRecord record;
  record.t = t;
  record.address = {block.SRB_HaId, block.SRB_Target, block.SRB_Lun};
  // Clamped to the block's CDB array in case SRB_CDBLen claims more bytes than it holds.
  record.cdb = std::span<const std::uint8_t>(
      block.CDBByte, std::min<std::size_t>(block.SRB_CDBLen, sizeof block.CDBByte));
  record.direction = directionOf(block.SRB_Flags);
  record.data = block.SRB_BufPointer;
  // The length asked for, not SRB_BufLen, which a layer may already have lowered to what came
  // back.
  record.length = length;
  record.status = status;
  record.hostStatus = block.SRB_HaStat;
  record.targetStatus = block.SRB_TargStat;
  return record;
}

// The head only: sent stays true, and no time-out, statuses or data are added.
TraceLine execLine(std::uint64_t t, const aspi::SRB_ExecSCSICmd& block, std::uint32_t length,
                   std::uint8_t status, std::uint8_t senseKey) {
  return execHead(execRecord(t, block, length, status), senseKey);
}

}  // namespace romlift::layer
