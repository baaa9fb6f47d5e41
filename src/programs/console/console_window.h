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

#include "seams/window.h"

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
  void setCaption(std::string_view caption) override { shown_.caption = caption; }
  void setCloseBox(bool present) override { shown_.closeBox = present; }
  void close() override;

  void addDriveItem(std::string_view text) override { shown_.driveItems.emplace_back(text); }
  void setDriveItem(int index, std::string_view text) override;
  void selectDriveItem(int index) override;
  void setDriveListVisible(bool visible) override { shown_.driveListVisible = visible; }
  void setDriveListEnabled(bool enabled) override { shown_.driveListEnabled = enabled; }
  void focusDriveList() override {}

  void setControlPanelVisible(bool visible) override { shown_.controlPanelVisible = visible; }
  void setUpdateButtonEnabled(bool enabled) override { shown_.updateButtonEnabled = enabled; }
  void setExitButtonEnabled(bool enabled) override { shown_.exitButtonEnabled = enabled; }
  void setPanelText(std::string_view text) override { shown_.panelText = text; }
  void setUpdateText(std::string_view text) override { shown_.updateText = text; }

  void setProgressRange(int minimum, int maximum) override;
  void setProgressPosition(int position) override;
  void setProgressEnabled(bool enabled) override { shown_.progressEnabled = enabled; }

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

  // What the terminal shows of the form.
  FormContent shown_;
};

}  // namespace romlift::posix
