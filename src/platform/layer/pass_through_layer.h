// What every pass-through layer shares, whatever the system's pass-through call: the ASPI
// addresses of the system's devices, the four requests answered from them, and an exec request
// turned into a command for the system and its outcome turned back into the block's status,
// host and target status and sense data. A layer over a system derives from it and supplies
// the one call that sends a command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/aspi.h"
#include "platform/layer/adapter_numbering.h"
#include "platform/layer/entry_points.h"
#include "platform/layer/timeout_table.h"

namespace romlift::layer {

// A device a layer carries: its system address and peripheral device type.
struct CarriedDevice {
  SystemAddress address;
  std::uint8_t type = aspi::DTYPE_CDROM;
};

// A command as the system is given it.
struct PassThroughCommand {
  enum class Direction { none, in, out };
  std::span<const std::uint8_t> cdb;
  Direction direction = Direction::none;
  std::span<std::uint8_t> data;  // empty unless the command moves data
  std::uint32_t timeoutMs = 0;
};

// How the system says the command went.
struct PassThroughOutcome {
  // ASPI host adapter status: HASTAT_OK when the command reached the device and ended there,
  // otherwise why it did not (time-out, device gone, bus trouble).
  std::uint8_t hostStatus = aspi::HASTAT_OK;
  std::uint8_t targetStatus = 0;  // the device's SCSI status byte
  std::array<std::uint8_t, 32> sense{};
  std::size_t senseLength = 0;  // bytes of `sense` the system filled
  // Bytes the device really moved, where the system tells it (a short or empty answer); none:
  // all that was asked for.
  std::optional<std::size_t> transferred;
};

class PassThroughLayer : public AspiLayer {
 public:
  // The longest transfer one command takes; longer ones are refused with SS_BUFFER_TO_BIG.
  static constexpr std::uint32_t kMaxTransfer = 65536;

  std::uint32_t supportInfo() final;
  std::uint32_t sendCommand(void* srb) final;

  // The ASPI address given to a carried device; empty when it has none.
  using AspiAddress = DeviceAddress;
  std::optional<AspiAddress> aspiAddress(std::size_t device) const;
  std::uint8_t adapterCount() const {
    return static_cast<std::uint8_t>(numbering_.adapters.size());
  }
  // What every adapter reports as its number of targets: enough for the highest target.
  std::uint8_t maxTargets() const { return numbering_.maxTargets; }

 protected:
  // Numbers the devices (adapter_numbering.h).
  void carry(std::vector<CarriedDevice> devices);
  // Sends one command to carried device `device` and waits for it to end.
  virtual PassThroughOutcome execute(std::size_t device, const PassThroughCommand& command) = 0;

 private:
  std::uint8_t haInquiry(aspi::SRB_HAInquiry& block) const;
  std::uint8_t deviceType(aspi::SRB_GDEVBlock& block) const;
  std::uint8_t timeouts(aspi::SRB_GetSetTimeouts& block);
  std::uint8_t exec(aspi::SRB_ExecSCSICmd& block);
  // The carried device at that address, or the status that refuses the request.
  std::optional<std::size_t> find(std::uint8_t ha, std::uint8_t target, std::uint8_t lun,
                                  std::uint8_t& refusal) const;

  std::vector<CarriedDevice> devices_;
  AdapterNumbering numbering_;
  TimeoutTable timeouts_;
};

}  // namespace romlift::layer
