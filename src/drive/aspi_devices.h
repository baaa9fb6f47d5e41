// The drives of the drive table as devices reached through the ASPI layer. One request block
// carries one command at a time to the host adapter and target the table gives for a drive.
// A synchronous command runs on the calling (window) thread; a long-wait command runs on a
// worker thread while the window shows the wait, under the command's time-out counted in
// whole waited seconds.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "drive/device.h"
#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "drive/request_wait.h"
#include "drive/scsi_request.h"
#include "platform/system.h"

namespace romlift {

// Time-out of the first synchronous command of a run, in seconds.
inline constexpr std::uint32_t kFirstCommandTimeout = 7;
// The long wait looks at its worker in slices of this many milliseconds.
inline constexpr std::uint32_t kWaitSliceMs = 1000;
// A request still pending this long after its time-out has run out is one the layer failed to
// time out: it is aborted. The margin lets a layer that counts its time-out from when it
// starts the command, in half-second ticks, report the time-out itself first.
inline constexpr std::uint32_t kLayerTimeoutMarginMs = 10'000;
// How long an aborted request may take to show that it has ended.
inline constexpr std::uint32_t kAbortGraceMs = 2'000;
// A command answered with unit attention was not carried out: it is sent again at most this
// many times. A drive raises one per event (a reset, a changed mode, new microcode), so a few
// suffice; a drive that answers nothing else still fails the command.
inline constexpr int kUnitAttentionRetries = 3;

// A unit attention a command was answered with before it was sent again.
struct UnitAttentionSeen {
  std::uint8_t drive = 0;
  Cdb cdb{};
  std::uint8_t asc = 0;  // additional sense code and qualifier: why the drive raised it
  std::uint8_t ascq = 0;
};

class AspiDevices final : public Devices {
 public:
  // All four outlive the devices. `aspi` and `drives` are read at every command, so the
  // devices see discovery's results and a released library.
  AspiDevices(System& system, const AspiLink& aspi, const DriveTable& drives, CommandWatch& watch);
  AspiDevices(const AspiDevices&) = delete;
  AspiDevices& operator=(const AspiDevices&) = delete;

  // An index past the table gives a device that refuses every command.
  Device& device(std::uint8_t index) override {
    return index < kDriveTableSize ? drives_[index] : absent_;
  }

  // Every unit attention that made a command go again, in order.
  const std::vector<UnitAttentionSeen>& unitAttentions() const { return unitAttentions_; }
  // The sense bytes the last synchronous command left in the request block.
  const Sense& lastSense() const { return lastSense_; }
  // The sense of the last command itself, long waits included: zeros when it ended without
  // the drive's own failure (a time-out, a device gone), never an earlier command's.
  const Sense& lastCommandSense() const { return lastCommandSense_; }
  // The request block as the last command left it.
  const ScsiRequest& request() const { return request_; }

 private:
  class Drive final : public Device {
   public:
    Drive() = default;
    void attach(AspiDevices& route, std::uint8_t index) {
      route_ = &route;
      index_ = index;
    }
    Outcome execute(const Command& command) override { return route_->execute(index_, command); }

   private:
    AspiDevices* route_ = nullptr;
    std::uint8_t index_ = 0;
  };

  Outcome execute(std::uint8_t drive, const Command& command);
  // Clears the request block (all but the sense area, which keeps what the last command left)
  // and fills it for `command` to `drive`, LUN 0, with 14 sense bytes.
  void prepare(std::uint8_t drive, const Command& command);
  Outcome executeSynchronous(std::uint8_t drive, const Command& command);
  Outcome executeLong(const Command& command);
  // Hands the block to the layer and waits for SRB_Status to leave SS_PENDING: the final
  // status, or nullopt when the request outlived `timeoutSeconds` and the margin (it is then
  // aborted).
  std::optional<std::uint8_t> sendAndWait(std::uint32_t timeoutSeconds);
  void abortRequest();
  // Sets the layer's time-out for the prepared request's adapter, target and LUN.
  void setAspiTimeout(std::uint32_t seconds);
  Outcome outcomeOfBlock(std::uint8_t status, const Command& command) const;

  System& system_;
  const AspiLink& aspi_;
  const DriveTable& table_;
  CommandWatch& watch_;
  std::array<Drive, kDriveTableSize> drives_{};
  Drive absent_;
  ScsiRequest request_;
  // Times each kind of command, so that a wait sleeps through most of it.
  RequestWaiter waiter_{system_};
  bool firstCommand_ = true;
  // Set when an aborted request stayed pending; the layer may still write its block and data.
  std::atomic<bool> layerKeepsRequest_ = false;
  Sense lastSense_{};
  Sense lastCommandSense_{};
  std::vector<UnitAttentionSeen> unitAttentions_;
};

}  // namespace romlift
