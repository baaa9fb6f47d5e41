#include "platform/layer/trace_lines.h"

#include <algorithm>
#include <span>

#include "platform/layer/trace_log.h"

namespace romlift::layer {

namespace {

const char* directionName(std::uint8_t flags) {
  if ((flags & aspi::SRB_DIR_IN) != 0) return "in";
  if ((flags & aspi::SRB_DIR_OUT) != 0) return "out";
  return "none";
}

}  // namespace

TraceLine supportLine(std::uint64_t t, std::uint32_t info) {
  return {{"t", t},
          {"req", "support"},
          {"adapters", aspi::supportAdapterCount(info)},
          {"status", aspi::supportStatus(info)}};
}

TraceLine haInquiryLine(std::uint64_t t, const aspi::SRB_HAInquiry& block, std::uint8_t status) {
  TraceLine line{{"t", t}, {"req", "ha_inquiry"}, {"ha", block.SRB_HaId}, {"status", status}};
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

TraceLine execLine(std::uint64_t t, const aspi::SRB_ExecSCSICmd& block, std::uint32_t length,
                   std::uint8_t status, std::uint8_t senseKey) {
  const std::uint8_t cdbLength = std::min<std::uint8_t>(block.SRB_CDBLen, 16);
  TraceLine line{{"t", t},
                 {"req", "exec"},
                 {"ha", block.SRB_HaId},
                 {"target", block.SRB_Target},
                 {"lun", block.SRB_Lun},
                 {"cdb", toHex(block.CDBByte, cdbLength)},
                 {"dir", directionName(block.SRB_Flags)},
                 {"len", length}};
  const bool reachedDrive = status == aspi::SS_COMP || status == aspi::SS_ERR;
  if (reachedDrive && std::string_view(directionName(block.SRB_Flags)) == "out" &&
      (block.SRB_BufPointer != nullptr || length == 0)) {
    line["crc32"] = crc32Hex(std::span<const std::uint8_t>(block.SRB_BufPointer, length));
  }
  line["status"] = status;
  line["senseKey"] = senseKey;
  return line;
}

}  // namespace romlift::layer
