// A simulator on a virtual clock, driven with hand-built request blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drive/aspi.h"
#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/simulator.h"
#include "sim_rig.h"

namespace romlift::sim {

// The pair exec hands back after the simulator returns; senseKey is read whatever the status, and
// a successful command can leave an earlier command's key in place, so check status before
// trusting it.
struct Answer {
  std::uint8_t status = 0;
  std::uint8_t senseKey = 0;  // SenseArea byte 2
};

class SimMachine {
 public:
  // scenarioFrom parses the JSON text. The simulator is given a reference to clock, which is
  // already built because clock is declared before simulator.
  explicit SimMachine(std::string_view json) : simulator(test::scenarioFrom(json), clock) {}

  // One SCSI command to adapter `ha`, target `target`; `data` is the transfer.
  Answer exec(std::uint8_t ha, std::uint8_t target, std::string_view cdbHex, std::uint8_t flags,
              std::vector<std::uint8_t>& data, std::uint8_t lun = 0) {
    // Value-initialised, so every field not set below starts at zero, including the host status,
    // the sense bytes and the unused tail of CDBByte.
    aspi::SRB_ExecSCSICmd block{};
    block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
    block.SRB_HaId = ha;
    block.SRB_Flags = flags;
    block.SRB_Target = target;
    block.SRB_Lun = lun;
    block.SRB_BufLen = static_cast<std::uint32_t>(data.size());
    // An empty transfer sends a null pointer with SRB_BufLen 0, the same as the block a caller
    // builds by hand for a command without data.
    block.SRB_BufPointer = data.empty() ? nullptr : data.data();
    block.SRB_SenseLen = aspi::SENSE_LEN;
    // Malformed hex stops the test at .value() instead of sending a partial command.
    const auto cdb = parseHex(cdbHex).value();
    block.SRB_CDBLen = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), block.CDBByte);
    const auto returned = simulator.sendCommand(&block);
    // The simulator reports the status twice, as its return value and in the block, and the two
    // must agree.
    EXPECT_EQ(returned, block.SRB_Status);
    return Answer{block.SRB_Status, block.SenseArea[2]};
  }
  Answer in(std::string_view cdbHex, std::vector<std::uint8_t>& data, std::uint8_t target = 0) {
    return exec(0, target, cdbHex, aspi::SRB_DIR_IN, data);
  }
  // Takes the data by value, so callers can pass a temporary; exec works on this copy.
  Answer out(std::string_view cdbHex, std::vector<std::uint8_t> data, std::uint8_t target = 0) {
    return exec(0, target, cdbHex, aspi::SRB_DIR_OUT, data);
  }
  Answer none(std::string_view cdbHex, std::uint8_t target = 0) {
    std::vector<std::uint8_t> nothing;
    return exec(0, target, cdbHex, 0, nothing);
  }
  // INQUIRY of 96 bytes with control byte `control`.
  std::vector<std::uint8_t> inquiry(std::uint8_t control = 0, std::uint8_t target = 0) {
    std::vector<std::uint8_t> data(96, 0xEE);
    // Twelve bytes: opcode 12, allocation length 0x60 (96), then the control byte in byte 5 and
    // six zero bytes. The buffer is pre-filled with 0xEE, so bytes the simulator did not write
    // stay recognisable.
    const std::string cdb = "1200000060" + toHex(&control, 1) + "000000000000";
    EXPECT_EQ(in(cdb, data, target).status, aspi::SS_COMP);
    return data;
  }

  // Must stay declared before simulator, because members are built in declaration order and the
  // simulator's constructor takes this clock.
  VirtualClock clock;
  Simulator simulator;
};

// The caller keeps from + count within data.size(); the bytes are copied as characters.
inline std::string text(const std::vector<std::uint8_t>& data, std::size_t from,
                        std::size_t count) {
  return std::string(data.begin() + static_cast<std::ptrdiff_t>(from),
                     data.begin() + static_cast<std::ptrdiff_t>(from + count));
}

inline std::string hex(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t count) {
  return toHex(data.data() + from, count);
}

}  // namespace romlift::sim
