#include "app/shell.h"

#include <utility>

namespace romlift::app {

namespace {
constexpr std::int32_t kWaitSliceMs = 1000;
}

Shell::Shell(Window& window, System& system, std::function<void()> releaseAspiLibrary)
    : window_(window), system_(system), releaseAspiLibrary_(std::move(releaseAspiLibrary)) {}

int Shell::show(update::Message message) {
  const update::MessageRow& row = update::messageRow(message);
  return messageBox(row.text, row.caption, row.flags, message);
}

int Shell::messageBox(std::string_view text, std::optional<std::string_view> caption,
                      std::uint32_t flags, std::optional<update::Message> kind) {
  const int answer = boxAnswerer_ ? boxAnswerer_(text, caption, flags, kind)
                                  : window_.messageBox(text, caption, flags);
  if (boxObserver_) boxObserver_(text, caption, kind, answer);
  return answer;
}

void Shell::waitWithMessages(std::int32_t ms) {
  if (ms <= 0) return;
  while (ms > kWaitSliceMs) {
    system_.sleepMs(kWaitSliceMs);
    ms -= kWaitSliceMs;
    window_.processMessages();
  }
  system_.sleepMs(static_cast<std::uint32_t>(ms));
}

void Shell::lockWindow() {
  window_.setUpdateButtonEnabled(false);
  window_.setExitButtonEnabled(false);
  window_.setCloseBox(false);
  window_.setDriveListEnabled(false);
}

void Shell::restoreCloseBox() {
  window_.setCloseBox(true);
}

void Shell::endRun() {
  if (!libraryReleased_) {
    libraryReleased_ = true;
    if (releaseAspiLibrary_) releaseAspiLibrary_();
  }
  if (!runEnded_ && runEndAction_) runEndAction_();
  runEnded_ = true;
  window_.quit();
}

}  // namespace romlift::app
