// The one SCSI request of a run, carried in an ASPI SRB_ExecSCSICmd block.
#pragma once

#include <array>
#include <cstdint>

#include "drive/aspi.h"
#include "drive/device.h"

namespace romlift {

struct ScsiRequest {
  aspi::SRB_ExecSCSICmd block{};

  Cdb cdb() const;
  Direction direction() const;
  std::uint32_t transferLength() const { return block.SRB_BufLen; }
};

}  // namespace romlift
