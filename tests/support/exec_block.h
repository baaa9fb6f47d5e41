// An exec request block as a caller of the ASPI layer fills it: one command to adapter 0,
// `target`, LUN 0, moving `data` in the direction `flags` gives, with room for the sense bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "drive/aspi.h"

namespace romlift::test {

inline aspi::SRB_ExecSCSICmd execBlock(std::uint8_t target, const std::vector<std::uint8_t>& cdb,
                                       std::uint8_t flags, std::vector<std::uint8_t>& data) {
  aspi::SRB_ExecSCSICmd block{};
  block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.SRB_Target = target;
  block.SRB_Flags = flags;
  block.SRB_BufLen = static_cast<std::uint32_t>(data.size());
  block.SRB_BufPointer = data.empty() ? nullptr : data.data();
  block.SRB_SenseLen = aspi::SENSE_LEN;
  block.SRB_CDBLen = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), block.CDBByte);
  return block;
}

}  // namespace romlift::test
