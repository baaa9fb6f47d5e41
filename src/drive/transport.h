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

#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "drive/scsi_request.h"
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

class Transport {
 public:
  // All four outlive the transport. `aspi` and `drives` are read at every command, so the
  // transport sees discovery's results and a released library.
  Transport(System& system, Window& window, const AspiLink& aspi, const DriveTable& drives);
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Clears the request block (all but the sense area, which keeps what the last command left)
  // and addresses it to drive `currentDrive`, LUN 0, with a 12-byte command and 14 sense bytes.
  void prepareRequest();
  // Sets the logical fields of the prepared request; data always moves through transferBuffer.
  void setCommand(Direction direction, std::uint32_t transferLength, const Cdb& cdb);
  // Runs the prepared request: true when it completed with SS_COMP (and, on the long path,
  // within the time limit). A request the layer cannot carry (no layer loaded, no drive at
  // `currentDrive`, more data than transferBuffer holds) is refused without being sent.
  bool executeRequest();
  // Sets the layer's command time-out for the prepared request's adapter, target and LUN.
  bool setAspiTimeout(std::uint32_t seconds);

  // The "Time Out" box goes to the window unless the run routes its boxes elsewhere (an
  // unattended run shows none).
  using MessageBoxFn = std::function<int(
      std::string_view text, std::optional<std::string_view> caption, std::uint32_t flags)>;
  void showBoxesThrough(MessageBoxFn messageBox) { messageBox_ = std::move(messageBox); }

  const ScsiRequest& request() const { return request_; }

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
  // Hands the block to the layer and polls SRB_Status until it leaves SS_PENDING.
  std::uint8_t sendAndPoll();

  System& system_;
  Window& window_;
  const AspiLink& aspi_;
  const DriveTable& drives_;
  ScsiRequest request_;
  MessageBoxFn messageBox_;
};

}  // namespace romlift
