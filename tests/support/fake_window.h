// A recording Window for tests: keeps the state of every control, records each call in order,
// answers message boxes from a script and runs scripted user actions inside the message loop
// and inside processMessages. A box the script does not expect, or one whose text, caption or
// flags differ from the script, fails the running test.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seams/window.h"

namespace romlift::test {

class FakeWindow : public Window {
 public:
  using Action = std::function<void(FakeWindow&)>;

  struct Box {
    std::string text;
    std::optional<std::string> caption;
    std::uint32_t flags = kMbOk;
  };

  FakeWindow() = default;
  // Fails the test when scripted boxes were never shown.
  ~FakeWindow() override;
  FakeWindow(const FakeWindow&) = delete;
  FakeWindow& operator=(const FakeWindow&) = delete;

  // --- Script -------------------------------------------------------------------------------
  // The next message box must be exactly this one; it is answered with `answer`.
  void expectMessageBox(std::string text, std::optional<std::string> caption, std::uint32_t flags,
                        int answer = kIdOk);
  // Runs `action` inside the `nth` call (1-based) of processMessages.
  void onProcessMessages(int nth, Action action);
  // Actions the message loop performs in order, one per turn, until quit() is asked for.
  void onMessageLoop(Action action);
  // User actions: each changes the control like a user would and raises the form's event.
  void userSelectsDrive(int index);
  void userClicksUpdate();
  void userClicksExit();
  void userClosesWindow();

  // --- What happened ------------------------------------------------------------------------
  // Every call, in order, as "name(arguments)", e.g. "setStatusText(Reload)".
  const std::vector<std::string>& calls() const { return calls_; }
  // Calls whose name is `name`, with their arguments only.
  std::vector<std::string> callsOf(std::string_view name) const;
  const std::vector<Box>& shownBoxes() const { return shownBoxes_; }
  std::size_t pendingBoxes() const { return script_.size(); }
  void clearCalls() { calls_.clear(); }

  // --- Control state ------------------------------------------------------------------------
  FormEvents* events = nullptr;
  std::string applicationTitle;
  bool mainWindowHidden = false;
  bool formCreated = false;
  bool quitRequested = false;
  bool closed = false;
  bool messageLoopRan = false;
  int processMessagesCount = 0;
  std::string caption;
  bool closeBox = true;
  std::vector<std::string> driveItems;
  int driveSelection = -1;
  bool driveListVisible = true;
  bool driveListEnabled = true;
  bool driveListFocused = false;
  bool controlPanelVisible = true;
  bool updateButtonEnabled = false;
  bool exitButtonEnabled = true;
  std::string panelText;
  std::string updateTextValue;
  int progressMin = 0;
  int progressMax = 100;
  int progressPos = 0;
  bool progressEnabled = true;
  std::string statusText;
  std::map<FormTimer, bool> timers;

  // --- Window -------------------------------------------------------------------------------
  void setEventHandler(FormEvents* handler) override;
  void setApplicationTitle(std::string_view title) override;
  void setMainWindowHidden(bool hidden) override;
  void runMessageLoop() override;
  void processMessages() override;
  void quit() override;
  int messageBox(std::string_view text, std::optional<std::string_view> boxCaption,
                 std::uint32_t flags) override;
  void createForm() override;
  void setCaption(std::string_view text) override;
  void setCloseBox(bool present) override;
  void close() override;
  void addDriveItem(std::string_view text) override;
  void setDriveItem(int index, std::string_view text) override;
  void selectDriveItem(int index) override;
  void setDriveListVisible(bool visible) override;
  void setDriveListEnabled(bool enabled) override;
  void focusDriveList() override;
  void setControlPanelVisible(bool visible) override;
  void setUpdateButtonEnabled(bool enabled) override;
  void setExitButtonEnabled(bool enabled) override;
  void setPanelText(std::string_view text) override;
  void setUpdateText(std::string_view text) override;
  void setProgressRange(int minimum, int maximum) override;
  void setProgressPosition(int position) override;
  void setProgressEnabled(bool enabled) override;
  void setStatusText(std::string_view text) override;
  void setTimerEnabled(FormTimer timer, bool enabled) override;

 private:
  void record(std::string_view name, std::string_view arguments = {});

  std::vector<std::string> calls_;
  std::deque<std::pair<Box, int>> script_;
  std::vector<Box> shownBoxes_;
  std::multimap<int, Action> processActions_;
  std::deque<Action> loopActions_;
};

// Texts as a test writes them: "a\nb" for a line break.
std::string describe(const FakeWindow::Box& box);

}  // namespace romlift::test
