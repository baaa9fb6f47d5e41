// The main window drawn in a terminal. Message boxes are prompts read from the input, the
// window's buttons are commands typed while the window waits for the user, and the progress
// bar redraws in place on a terminal and prints plain lines otherwise, so a script can drive
// the program by piping answers in.
#pragma once

#include <array>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/window.h"

namespace romlift::posix {

class ConsoleWindow final : public Window {
 public:
  // `terminal`: the output is a terminal, where the progress line is redrawn in place.
  // `echoInput`: what is read is repeated in the output, so a piped run reads as a dialogue.
  ConsoleWindow(std::istream& in, std::ostream& out, bool terminal, bool echoInput);

  void setEventHandler(FormEvents* events) override { events_ = events; }
  void setApplicationTitle(std::string_view title) override { title_ = title; }
  void setMainWindowHidden(bool hidden) override { hidden_ = hidden; }
  void runMessageLoop() override;
  void processMessages() override;
  void quit() override { quitRequested_ = true; }
  int messageBox(std::string_view text, std::optional<std::string_view> caption,
                 std::uint32_t flags) override;

  void createForm() override;
  void setCaption(std::string_view caption) override { caption_ = caption; }
  void setCloseBox(bool present) override { closeBox_ = present; }
  void close() override;

  void addDriveItem(std::string_view text) override { driveItems_.emplace_back(text); }
  void setDriveItem(int index, std::string_view text) override;
  void selectDriveItem(int index) override;
  void setDriveListVisible(bool visible) override { driveListVisible_ = visible; }
  void setDriveListEnabled(bool enabled) override { driveListEnabled_ = enabled; }
  void focusDriveList() override {}

  void setControlPanelVisible(bool visible) override { controlPanelVisible_ = visible; }
  void setUpdateButtonEnabled(bool enabled) override { updateEnabled_ = enabled; }
  void setExitButtonEnabled(bool enabled) override { exitEnabled_ = enabled; }
  void setPanelText(std::string_view text) override { panelText_ = text; }
  void setUpdateText(std::string_view text) override { updateText_ = text; }

  void setProgressRange(int minimum, int maximum) override;
  void setProgressPosition(int position) override;
  void setProgressEnabled(bool enabled) override { progressEnabled_ = enabled; }

  void setStatusText(std::string_view text) override;

  void setTimerEnabled(FormTimer timer, bool enabled) override;

 private:
  bool shown() const { return loopStarted_ && !hidden_; }
  void draw();
  void drawProgress();
  void endProgressLine();
  void tickTimers();
  void handleCommand(const std::string& line);
  void printHelp();

  std::istream& in_;
  std::ostream& out_;
  bool terminal_;
  bool echoInput_;
  FormEvents* events_ = nullptr;

  std::string title_;
  bool hidden_ = false;
  bool quitRequested_ = false;
  bool formCreated_ = false;
  bool progressLineOpen_ = false;
  bool loopStarted_ = false;

  std::string caption_;
  bool closeBox_ = true;
  std::vector<std::string> driveItems_;
  int selected_ = -1;
  bool driveListVisible_ = true;
  bool driveListEnabled_ = true;
  bool controlPanelVisible_ = false;
  bool updateEnabled_ = false;
  bool exitEnabled_ = true;
  std::string panelText_;
  std::string updateText_;
  int progressMin_ = 0;
  int progressMax_ = 100;
  int progressPos_ = 0;
  bool progressEnabled_ = true;
  std::string status_;
  std::array<bool, 3> timers_ = {true, true, true};
};

}  // namespace romlift::posix
