/*
 * Serves the update procedure's host calls for the window. A message box goes to an optional
 * answerer or else the form, then to an optional observer; waits sleep in one-second slices that
 * handle the form's messages; ending a run releases the drives and runs the end action at most
 * once before the form is told to quit.
 */
#include "app/shell.h"

#include <utility>

namespace romlift::app {

namespace {
constexpr std::int32_t kWaitSliceMs = 1000;
}

Shell::Shell(FormState& form, System& system, std::function<void()> releaseDrives)
    : form_(form), system_(system), releaseDrives_(std::move(releaseDrives)) {}

int Shell::show(update::Message message) {
  const update::MessageRow& row = update::messageRow(message);
  return messageBox(row.text, row.caption, row.flags, message);
}

int Shell::messageBox(std::string_view text, std::optional<std::string_view> caption,
                      std::uint32_t flags, std::optional<update::Message> kind) {
  // An answerer, when set, replaces the form's box entirely; the observer is told the answer
  // either way.
  const int answer = boxAnswerer_ ? boxAnswerer_(text, caption, flags, kind)
                                  : form_.messageBox(text, caption, flags);
  if (boxObserver_) boxObserver_(text, caption, kind, answer);
  return answer;
}

void Shell::waitWithMessages(std::int32_t ms) {
  if (ms <= 0) return;
  // For 2500 ms: two 1000 ms sleeps, each followed by message handling, then a last 500 ms sleep
  // with no handling after it.
  while (ms > kWaitSliceMs) {
    system_.sleepMs(kWaitSliceMs);
    ms -= kWaitSliceMs;
    form_.processMessages();
  }
  system_.sleepMs(static_cast<std::uint32_t>(ms));
}

void Shell::lockWindow() {
  form_.setUpdateButtonEnabled(false);
  form_.setExitButtonEnabled(false);
  form_.setCloseBox(false);
  form_.setDriveListEnabled(false);
}

// The close box comes back when the procedure has stopped: the drive is back or has failed.
void Shell::restoreCloseBox() {
  driveWriteEnded();
  form_.setCloseBox(true);
}

void Shell::endRun() {
  // endRun may be called again: the flags keep the release and the end action to one time each,
  // while quit is asked every time.
  driveWriteEnded();
  if (!drivesReleased_) {
    drivesReleased_ = true;
    if (releaseDrives_) releaseDrives_();
  }
  if (!runEnded_ && runEndAction_) runEndAction_();
  runEnded_ = true;
  form_.quit();
}

}  // namespace romlift::app
