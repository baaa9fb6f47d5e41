// The window logic's side of the update procedure: the exit code, the message boxes, the wait
// that keeps the window alive and the end of a run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "form/form_state.h"
#include "seams/system.h"
#include "seams/window.h"
#include "update/host.h"

namespace romlift::app {

class Shell final : public update::Host {
 public:
  // `releaseDrives` lets the drives go (the route's library, its nodes); the shell calls it at
  // most once per run.
  Shell(FormState& form, System& system, std::function<void()> releaseDrives);

  System& system() override { return system_; }

  std::int32_t exitCode() const override { return exitCode_; }
  void setExitCode(std::int32_t code) override { exitCode_ = code; }

  // The procedure's boxes, by kind.
  int show(update::Message message) override;
  // Every message box of the run goes through here; `kind` names a box of the procedure.
  // Returns kIdOk, kIdYes or kIdNo.
  int messageBox(std::string_view text, std::optional<std::string_view> caption,
                 std::uint32_t flags, std::optional<update::Message> kind = std::nullopt);

  // An unattended run answers the boxes itself instead of showing them.
  using BoxAnswerer =
      std::function<int(std::string_view text, std::optional<std::string_view> caption,
                        std::uint32_t flags, std::optional<update::Message> kind)>;
  void answerBoxesWith(BoxAnswerer answerer) { boxAnswerer_ = std::move(answerer); }

  // Told of every box once it has been answered, whoever answered it.
  using BoxObserver =
      std::function<void(std::string_view text, std::optional<std::string_view> caption,
                         std::optional<update::Message> kind, int answer)>;
  void observeBoxesWith(BoxObserver observer) { boxObserver_ = std::move(observer); }

  // Called once, when the run ends, before anything that follows its end (a restart request).
  void whenRunEnds(std::function<void()> action) { runEndAction_ = std::move(action); }

  // Sleeps `ms` in slices of at most one second and handles the window's messages between
  // the slices, so the window never stays unresponsive for longer than a second.
  void waitWithMessages(std::int32_t ms) override;

  void lockWindow() override;
  void restoreCloseBox() override;
  void closeWindow() override { form_.close(); }

  void endRun() override;
  bool runEnded() const override { return runEnded_; }

  // A drive is being written, from the first command of its upload until it is back or the run
  // has failed: a session that ends meanwhile leaves a drive that may not start.
  void driveWriteStarted() { driveBeingWritten_ = true; }
  void driveWriteEnded() { driveBeingWritten_ = false; }
  bool driveBeingWritten() const { return driveBeingWritten_; }

 private:
  FormState& form_;
  System& system_;
  std::function<void()> releaseDrives_;
  BoxAnswerer boxAnswerer_;
  BoxObserver boxObserver_;
  std::function<void()> runEndAction_;
  std::int32_t exitCode_ = update::kExitNothingDone;
  bool drivesReleased_ = false;
  bool runEnded_ = false;
  bool driveBeingWritten_ = false;
};

}  // namespace romlift::app
