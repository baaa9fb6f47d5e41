// The ASPI route: the drives of the drive table reached through the ASPI layer (a loaded
// library, or the built-in layers and the simulator behind its entry points). One request
// block carries one command at a time to the host adapter and target the table gives for a
// drive, and the layer keeps one time-out per target, set with its own request.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "drive/device.h"
#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "drive/request_wait.h"
#include "drive/route.h"
#include "drive/scsi_request.h"
#include "seams/system.h"

namespace romlift {

// A request still pending this long after its time-out has run out is one the layer failed to
// time out: it is aborted. The margin lets a layer that counts its time-out from when it
// starts the command, in half-second ticks, report the time-out itself first.
inline constexpr std::uint32_t kLayerTimeoutMarginMs = 10'000;
// How long an aborted request may take to show that it has ended.
inline constexpr std::uint32_t kAbortGraceMs = 2'000;

class AspiRoute final : public IndexedRoute {
 public:
  // `system` loads the layer and times the waits; it, `drives` (the table discovery fills) and
  // `trace` (none: the library's entry points are called as they are) outlive the route.
  AspiRoute(System& system, const DriveTable& drives, AspiInterposer* trace = nullptr);
  ~AspiRoute() override;

  // Loads the layer and asks it for its CD/DVD devices; the library stays loaded, even when no
  // drive was found, until release().
  void discover(DriveTable& drives) override;
  bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) override;
  void release() override;

  // The loaded layer; a test may give it entry points of its own instead of discovering.
  AspiLink& link() { return aspi_; }
  // The request block as the last command left it.
  const ScsiRequest& request() const { return request_; }

 private:
  Outcome execute(std::uint8_t drive, const Command& command) override;
  // Clears the request block (all but the sense area, which keeps what the last command left)
  // and fills it for `command` to `drive`, LUN 0, with 14 sense bytes.
  void prepare(std::uint8_t drive, const Command& command);
  // Hands the block to the layer and waits for SRB_Status to leave SS_PENDING: the final
  // status, or nullopt when the request outlived `timeoutSeconds` and the margin (it is then
  // aborted).
  std::optional<std::uint8_t> sendAndWait(std::uint32_t timeoutSeconds);
  void abortRequest();
  Outcome outcomeOfBlock(std::uint8_t status, const Command& command) const;

  System& system_;
  const DriveTable& table_;
  AspiInterposer* trace_;
  AspiLink aspi_;
  ScsiRequest request_;
  // Times each kind of command, so that a wait sleeps through most of it.
  RequestWaiter waiter_{system_};
  // Set when an aborted request stayed pending; the layer may still write its block and data.
  std::atomic<bool> layerKeepsRequest_ = false;
};

}  // namespace romlift
