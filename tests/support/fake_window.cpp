/*
 * Implements FakeWindow. Each Window call first goes through record, which appends
 * "name(arguments)" to calls_, and then sets the matching state field. Scripted behaviour comes
 * from three queues: script_ answers message boxes in order, loopActions_ feeds runMessageLoop one
 * action per turn until quit sets quitRequested, and processActions_ keys actions by the 1-based
 * count of processMessages calls. The user* methods change a control and then raise the matching
 * FormEvents callback when a handler is set. Mismatches and leftovers are reported with
 * ADD_FAILURE, which marks the test failed without stopping it.
 */
#include "fake_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace romlift::test {

namespace {

// Flags appear as a decimal number in failure messages.
std::string flagsText(std::uint32_t flags) {
  return std::to_string(flags);
}

std::string boolText(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string describe(const FakeWindow::Box& box) {
  std::string out = "\"" + box.text + "\" caption ";
  out += box.caption ? "\"" + *box.caption + "\"" : std::string("(none)");
  out += " flags " + flagsText(box.flags);
  return out;
}

FakeWindow::~FakeWindow() {
  // Each box still in the script at destruction was expected but never shown, and each one is
  // reported separately.
  for (const auto& [box, answer] : script_) {
    ADD_FAILURE() << "expected message box never shown: " << describe(box);
  }
}

void FakeWindow::expectMessageBox(std::string text, std::optional<std::string> boxCaption,
                                  std::uint32_t flags, int answer) {
  script_.push_back({Box{std::move(text), std::move(boxCaption), flags}, answer});
}

// A multimap, so several actions can wait on the same call number; they run in the order they were
// added.
void FakeWindow::onProcessMessages(int nth, Action action) {
  processActions_.emplace(nth, std::move(action));
}

void FakeWindow::onMessageLoop(Action action) {
  loopActions_.push_back(std::move(action));
}

void FakeWindow::userSelectsDrive(int index) {
  record("user.selectDrive", std::to_string(index));
  // The selection changes before the event fires, so the handler reads the new index.
  driveSelection = index;
  if (events != nullptr) events->onDriveChosen(driveSelection);
}

void FakeWindow::userClicksUpdate() {
  record("user.clickUpdate");
  if (events != nullptr) events->runUpdate();
}

void FakeWindow::userClicksExit() {
  record("user.clickExit");
  if (events != nullptr) events->onExitClicked();
}

void FakeWindow::userClosesWindow() {
  record("user.closeWindow");
  // With no close box a user has no way to close the window, so the attempt fails the test instead
  // of closing.
  if (!closeBox) {
    ADD_FAILURE() << "the user cannot close the window: it has no close box";
    return;
  }
  close();
}

std::vector<std::string> FakeWindow::callsOf(std::string_view name) const {
  std::vector<std::string> out;
  const std::string prefix = std::string(name) + "(";
  for (const auto& call : calls_) {
    // Matching on "name(" keeps a query for setDrive from matching setDriveItem; the part between
    // the parentheses is returned, so "setStatusText(Reload)" yields "Reload".
    if (call.starts_with(prefix))
      out.push_back(call.substr(prefix.size(), call.size() - prefix.size() - 1));
  }
  return out;
}

void FakeWindow::record(std::string_view name, std::string_view arguments) {
  calls_.push_back(std::string(name) + "(" + std::string(arguments) + ")");
}

void FakeWindow::setEventHandler(FormEvents* handler) {
  record("setEventHandler");
  events = handler;
}

void FakeWindow::setApplicationTitle(std::string_view title) {
  record("setApplicationTitle", title);
  applicationTitle = title;
}

void FakeWindow::setMainWindowHidden(bool hidden) {
  record("setMainWindowHidden", boolText(hidden));
  mainWindowHidden = hidden;
}

void FakeWindow::runMessageLoop() {
  record("runMessageLoop");
  messageLoopRan = true;
  // Each turn runs one scripted action, and the loop ends only once an action leads to quit(). An
  // empty queue before that point would leave a real loop waiting, so it fails the test and
  // returns.
  while (!quitRequested) {
    if (loopActions_.empty()) {
      ADD_FAILURE() << "the message loop would wait for the user forever: no scripted action left";
      return;
    }
    // The action is moved out and popped before it runs, so it may queue further loop actions
    // itself.
    Action action = std::move(loopActions_.front());
    loopActions_.pop_front();
    action(*this);
  }
}

void FakeWindow::processMessages() {
  record("processMessages");
  ++processMessagesCount;
  auto [first, last] = processActions_.equal_range(processMessagesCount);
  std::vector<Action> due;
  // The due actions are copied out first, so an action added from inside an action for this same
  // call number does not run during this call.
  for (auto it = first; it != last; ++it) due.push_back(it->second);
  for (auto& action : due) action(*this);
}

void FakeWindow::quit() {
  record("quit");
  quitRequested = true;
}

int FakeWindow::messageBox(std::string_view text, std::optional<std::string_view> boxCaption,
                           std::uint32_t flags) {
  Box shown{std::string(text),
            boxCaption ? std::optional<std::string>(std::string(*boxCaption)) : std::nullopt,
            flags};
  record("messageBox", shown.text);
  shownBoxes_.push_back(shown);
  // The low four bits select the button set. The fallback answer is No for a yes/no box and OK
  // otherwise. It is returned whenever the box is unscripted or differs from the script, so the
  // code under test takes its declining path.
  const int refusal = (flags & 0x0Fu) == kMbYesNo ? kIdNo : kIdOk;
  if (script_.empty()) {
    ADD_FAILURE() << "unexpected message box: " << describe(shown);
    return refusal;
  }
  // The script entry is used up even when it does not match, so the next box is compared with the
  // next entry.
  auto [expected, answer] = std::move(script_.front());
  script_.pop_front();
  // Text, caption and flags must all match; a missing caption differs from any given caption.
  if (expected.text != shown.text || expected.caption != shown.caption ||
      expected.flags != shown.flags) {
    ADD_FAILURE() << "message box differs from the script:\n  shown:    " << describe(shown)
                  << "\n  expected: " << describe(expected);
    return refusal;
  }
  return answer;
}

void FakeWindow::createForm() {
  record("createForm");
  formCreated = true;
}

void FakeWindow::setCaption(std::string_view text) {
  record("setCaption", text);
  caption = text;
}

void FakeWindow::setCloseBox(bool present) {
  record("setCloseBox", boolText(present));
  closeBox = present;
}

void FakeWindow::close() {
  record("close");
  closed = true;
  // Closing raises onFormClosed whether the user or the code under test closed the form.
  if (events != nullptr) events->onFormClosed();
}

void FakeWindow::addDriveItem(std::string_view text) {
  record("addDriveItem", text);
  driveItems.emplace_back(text);
}

void FakeWindow::setDriveItem(int index, std::string_view text) {
  record("setDriveItem", std::to_string(index) + "," + std::string(text));
  // An index outside the list fails the test and changes nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= driveItems.size()) {
    ADD_FAILURE() << "setDriveItem(" << index << ") outside the list of " << driveItems.size();
    return;
  }
  driveItems[static_cast<std::size_t>(index)] = text;
}

void FakeWindow::selectDriveItem(int index) {
  record("selectDriveItem", std::to_string(index));
  // A combo box ignores an index outside its list and then selects nothing.
  driveSelection = index >= 0 && static_cast<std::size_t>(index) < driveItems.size() ? index : -1;
}

void FakeWindow::setDriveListVisible(bool visible) {
  record("setDriveListVisible", boolText(visible));
  driveListVisible = visible;
}

void FakeWindow::setDriveListEnabled(bool enabled) {
  record("setDriveListEnabled", boolText(enabled));
  driveListEnabled = enabled;
}

void FakeWindow::focusDriveList() {
  record("focusDriveList");
  driveListFocused = true;
}

void FakeWindow::setControlPanelVisible(bool visible) {
  record("setControlPanelVisible", boolText(visible));
  controlPanelVisible = visible;
}

void FakeWindow::setUpdateButtonEnabled(bool enabled) {
  record("setUpdateButtonEnabled", boolText(enabled));
  updateButtonEnabled = enabled;
}

void FakeWindow::setExitButtonEnabled(bool enabled) {
  record("setExitButtonEnabled", boolText(enabled));
  exitButtonEnabled = enabled;
}

void FakeWindow::setPanelText(std::string_view text) {
  record("setPanelText", text);
  panelText = text;
}

void FakeWindow::setUpdateText(std::string_view text) {
  record("setUpdateText", text);
  updateTextValue = text;
}

void FakeWindow::setProgressRange(int minimum, int maximum) {
  record("setProgressRange", std::to_string(minimum) + "," + std::to_string(maximum));
  progressMin = minimum;
  progressMax = maximum;
  // Narrowing the range pulls the position inside it. A maximum below the minimum collapses the
  // range to the minimum: after setProgressRange(10, 5), any position becomes 10.
  progressPos = std::clamp(progressPos, minimum, std::max(minimum, maximum));
}

void FakeWindow::setProgressPosition(int position) {
  record("setProgressPosition", std::to_string(position));
  // The bar keeps its position inside its range, as the control does.
  progressPos = std::clamp(position, progressMin, std::max(progressMin, progressMax));
}

void FakeWindow::setProgressEnabled(bool enabled) {
  record("setProgressEnabled", boolText(enabled));
  progressEnabled = enabled;
}

void FakeWindow::setStatusText(std::string_view text) {
  record("setStatusText", text);
  statusText = text;
}

void FakeWindow::setTimerEnabled(FormTimer timer, bool enabled) {
  // Timers are written 1-based, so a timer whose value is 0 with enabled set is recorded as
  // "1,true".
  record("setTimerEnabled", std::to_string(static_cast<int>(timer) + 1) + "," + boolText(enabled));
  timers[timer] = enabled;
}

}  // namespace romlift::test
