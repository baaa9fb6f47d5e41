// The command transport: carries one SCSI command at a time to drive `currentDrive` and says
// whether it completed. Synchronous commands run on the calling (window) thread; while
// `longOperation` is set a command runs on a worker thread and the window shows the wait
// (status texts, a progress bar creeping one step a second) under a time limit of
// `commandTimeout` seconds.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "drive/scsi_request.h"
#include "form/form_state.h"
#include "platform/system.h"
#include "platform/window.h"

namespace romlift {

// Status texts and the box of the long path.
inline constexpr const char* kStatusUpdate = "Update...";
inline constexpr const char* kStatusLongWait =
    "This may take as long as two minutes. Please wait for the process to complete";
inline constexpr const char* kStatusReload = "Reload";
inline constexpr const char* kStatusTimeoutFail = "Set command time out fail";
inline constexpr const char* kTimeOutText = "Time Out";
inline constexpr const char* kTimeOutCaption = "OK";

// Time-out of the first synchronous command of a run, in seconds.
inline constexpr std::uint32_t kFirstCommandTimeout = 7;
// The long path waits for its worker in slices of this many milliseconds.
inline constexpr std::uint32_t kWaitSliceMs = 1000;
// A request still pending this long after its time-out has run out is one the layer failed to
// time out: the transport aborts it. The margin lets a layer that counts its time-out from
// when it starts the command, in half-second ticks, report the time-out itself first.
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

class Transport {
 public:
  // All four outlive the transport. `aspi` and `drives` are read at every command, so the
  // transport sees discovery's results and a released library.
  Transport(System& system, FormState& form, const AspiLink& aspi, const DriveTable& drives);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Clears the request block (all but the sense area, which keeps what the last command left)
  // and addresses it to drive `currentDrive`, LUN 0, with a 12-byte command and 14 sense bytes.
  void prepareRequest();
  // Sets the logical fields of the prepared request; data always moves through transferBuffer.
  void setCommand(Direction direction, std::uint32_t transferLength, const Cdb& cdb);
  // Runs the prepared request: true when it completed with SS_COMP (and, on the long path,
  // within the time limit). A request the layer cannot carry (no layer loaded, no drive at
  // `currentDrive`, more data than transferBuffer holds) is refused without being sent. A
  // request the layer has not completed by its time-out plus a margin is aborted and fails;
  // when the layer does not confirm the abort, every later request of the run is refused.
  bool executeRequest();
  // Sets the layer's command time-out for the prepared request's adapter, target and LUN.
  bool setAspiTimeout(std::uint32_t seconds);

  // The "Time Out" box goes to the window unless the run routes its boxes elsewhere (an
  // unattended run shows none).
  using MessageBoxFn = std::function<int(
      std::string_view text, std::optional<std::string_view> caption, std::uint32_t flags)>;
  void showBoxesThrough(MessageBoxFn messageBox) { messageBox_ = std::move(messageBox); }

  const ScsiRequest& request() const { return request_; }

  // The drive answered the last command with ILLEGAL REQUEST: it does not know the command, or
  // a field of it. Every other failure (not ready, a time-out, a bus error) says nothing of
  // what the drive is.
  bool lastRefusedAsIllegal() const { return lastRefusedAsIllegal_; }
  // Every unit attention that made the transport send a command again, in order.
  const std::vector<UnitAttentionSeen>& unitAttentions() const { return unitAttentions_; }

  std::uint8_t currentDrive = 0;
  bool longOperation = false;
  std::uint32_t commandTimeout = 0;  // seconds
  bool firstCommand = true;
  std::atomic<bool> workerFailed = false;
  std::array<std::uint8_t, kTransferBufferSize> transferBuffer{};
  std::array<std::uint8_t, kSenseSize> sense{};

 private:
  bool executeSynchronous();
  bool executeLong();
  // Hands the block to the layer and waits for SRB_Status to leave SS_PENDING: the final
  // status, or nullopt when the request outlived `timeoutSeconds` and the margin (it is then
  // aborted).
  std::optional<std::uint8_t> sendAndWait(std::uint32_t timeoutSeconds);
  void abortRequest();

  System& system_;
  FormState& form_;
  const AspiLink& aspi_;
  const DriveTable& drives_;
  ScsiRequest request_;
  MessageBoxFn messageBox_;
  // Set when an aborted request stayed pending; the layer may still write its block and data.
  std::atomic<bool> layerKeepsRequest_ = false;
  bool lastRefusedAsIllegal_ = false;
  std::vector<UnitAttentionSeen> unitAttentions_;
};

}  // namespace romlift
