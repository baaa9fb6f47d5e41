// The helpers the identification and the flash procedure share with the window: the exit code,
// the message boxes, the wait that keeps the window alive, the end of a run and the numbered
// error stops.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/system.h"
#include "platform/window.h"

namespace romlift::app {

inline constexpr std::string_view kCaption = "Romlift";

class Shell {
 public:
  // `releaseAspiLibrary` frees the ASPI library when it is loaded; the shell calls it at most
  // once per run.
  Shell(Window& window, System& system, std::function<void()> releaseAspiLibrary);

  Window& window() { return window_; }
  System& system() { return system_; }

  // The result of the run, reported by start-up when the message loop has ended.
  std::int32_t exitCode() const { return exitCode_; }
  void setExitCode(std::int32_t code) { exitCode_ = code; }

  // Every message box of the run goes through here. Returns kIdOk, kIdYes or kIdNo.
  int messageBox(std::string_view text, std::optional<std::string_view> caption,
                 std::uint32_t flags);

  // An unattended run answers the boxes itself instead of showing them.
  using BoxAnswerer = std::function<int(
      std::string_view text, std::optional<std::string_view> caption, std::uint32_t flags)>;
  void answerBoxesWith(BoxAnswerer answerer) { boxAnswerer_ = std::move(answerer); }

  // Sleeps `ms` in slices of at most one second and handles the window's messages between
  // the slices, so the window never stays unresponsive for longer than a second.
  void waitWithMessages(std::int32_t ms);

  // Locks the window for an update: Update, Exit, the close box and the drive list, whose
  // change would otherwise redirect the commands of the running update.
  void lockWindow();
  void restoreCloseBox();

  // Releases the ASPI library (once) and asks the application to quit. The caller sends no
  // further command and returns to the message loop.
  void endRun();
  bool runEnded() const { return runEnded_; }

  // An upload command the drive refused: exit code, box, close box back, end of the run.
  void errorStop911();
  void errorStop972();
  void errorStop973();

 private:
  void errorStop(std::int32_t code, std::string_view text);

  Window& window_;
  System& system_;
  std::function<void()> releaseAspiLibrary_;
  BoxAnswerer boxAnswerer_;
  std::int32_t exitCode_ = 0;
  bool libraryReleased_ = false;
  bool runEnded_ = false;
};

}  // namespace romlift::app
