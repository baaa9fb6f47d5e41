/*
 * Plays a form on a text stream. The form's state (caption, drive list, buttons, progress, status,
 * timers) lives in fields, and the event handler is called back for timers and for commands typed
 * one per line. The whole form is drawn again before each read while it is shown. On a terminal,
 * progress and status changes rewrite one line behind a carriage return; otherwise each change
 * prints as a plain line of its own. Message boxes close that line first and, for Yes/No, read
 * their answer from the same input.
 */
#include "platform/posix/console_window.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "platform/posix/stop_signals.h"
#include "platform/posix/terminal_text.h"
#include "romlift/product.h"

namespace romlift::posix {

namespace {

constexpr int kBarWidth = 30;

// Trims blanks, tabs and carriage returns at both ends and lowers the case through unsigned char,
// so " Y\r" becomes "y"; an all-blank line gives empty.
std::string trimmedLower(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  std::string text = line.substr(first, last - first + 1);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::size_t timerIndex(FormTimer timer) {
  return static_cast<std::size_t>(timer);
}

}  // namespace

ConsoleWindow::ConsoleWindow(std::istream& in, std::ostream& out, bool terminal, bool echoInput)
    : in_(in), out_(out), terminal_(terminal), echoInput_(echoInput) {}

void ConsoleWindow::createForm() {
  // The form's loaded state.
  formCreated_ = true;
  // Every field is reset, so a second call starts over from the loaded state with all three timers
  // enabled.
  caption_ = ROMLIFT_DESIGN_CAPTION;
  closeBox_ = true;
  driveItems_.clear();
  selected_ = -1;
  driveListVisible_ = true;
  driveListEnabled_ = true;
  controlPanelVisible_ = false;
  updateEnabled_ = false;
  exitEnabled_ = true;
  panelText_ = kLoadedPanelText;
  updateText_.clear();
  progressMin_ = 0;
  progressMax_ = 100;
  progressPos_ = 0;
  progressEnabled_ = true;
  status_.clear();
  timers_ = {true, true, true};
}

void ConsoleWindow::runMessageLoop() {
  // loopStarted_ is set only for a form that was created and is not hidden.
  if (formCreated_ && !hidden_) loopStarted_ = true;
  while (!quitRequested_) {
    // Timers tick once per line read, not on a clock; a tick may ask to quit, and that is checked
    // before drawing.
    tickTimers();
    if (quitRequested_) break;
    if (shown()) draw();
    std::string line;
    bool read = false;
    {
      const CommandWait wait;
      read = static_cast<bool>(std::getline(in_, line));
    }
    if (!read) {
      // End of input closes the window, whatever state it is in: nothing could end it later.
      if (events_ != nullptr) events_->formClose();
      break;
    }
    handleCommand(line);
  }
  // Ends any open progress line so later output starts on a fresh line.
  endProgressLine();
  out_.flush();
}

void ConsoleWindow::processMessages() {
  // Ticks the timers only; no input is read here.
  tickTimers();
}

void ConsoleWindow::tickTimers() {
  if (events_ == nullptr || !formCreated_) return;
  for (FormTimer timer : {FormTimer::timer1, FormTimer::timer2, FormTimer::timer3}) {
    if (timers_[timerIndex(timer)]) events_->timerTick(timer);
  }
}

void ConsoleWindow::setTimerEnabled(FormTimer timer, bool enabled) {
  timers_[timerIndex(timer)] = enabled;
}

void ConsoleWindow::close() {
  if (events_ != nullptr) events_->formClose();
}

void ConsoleWindow::setDriveItem(int index, std::string_view text) {
  // An index out of range is ignored; items are never added here.
  if (index >= 0 && static_cast<std::size_t>(index) < driveItems_.size()) {
    driveItems_[static_cast<std::size_t>(index)] = text;
  }
}

void ConsoleWindow::selectDriveItem(int index) {
  // -1 is accepted and clears the selection.
  if (index >= -1 && index < static_cast<int>(driveItems_.size())) selected_ = index;
}

void ConsoleWindow::setProgressRange(int minimum, int maximum) {
  progressMin_ = minimum;
  progressMax_ = maximum;
}

void ConsoleWindow::setProgressPosition(int position) {
  // When the range is inverted the upper bound is raised to the minimum, which keeps std::clamp's
  // precondition; for example, range 10..5 clamps every position to 10.
  const int clamped = std::clamp(position, progressMin_, std::max(progressMin_, progressMax_));
  // An unchanged position prints nothing, so plain output gets one line per real change.
  if (clamped == progressPos_) return;
  progressPos_ = clamped;
  if (!shown()) return;
  if (terminal_) {
    drawProgress();
  } else {
    out_ << "progress " << progressPos_ << "/" << progressMax_ << "\n";
  }
}

void ConsoleWindow::setStatusText(std::string_view text) {
  if (text == status_) return;
  status_ = text;
  if (!shown()) return;
  if (terminal_) {
    drawProgress();
  } else {
    out_ << "status: " << escapedText(status_) << "\n";
  }
}

void ConsoleWindow::drawProgress() {
  // span is at least 1 so an empty range never divides by zero; for example, range 0..100 at
  // position 50 fills 50*30/100 = 15 of the 30 cells.
  const int span = std::max(1, progressMax_ - progressMin_);
  const int filled = std::clamp((progressPos_ - progressMin_) * kBarWidth / span, 0, kBarWidth);
  // The carriage return redraws the same line, and "\x1b[K" clears what a longer earlier status
  // left at its end.
  out_ << "\r [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << progressPos_
       << "/" << progressMax_ << "  " << escapedText(status_) << "\x1b[K" << std::flush;
  progressLineOpen_ = true;
}

void ConsoleWindow::endProgressLine() {
  if (!progressLineOpen_) return;
  out_ << "\n";
  progressLineOpen_ = false;
}

int ConsoleWindow::messageBox(std::string_view text, std::optional<std::string_view> caption,
                              std::uint32_t flags) {
  endProgressLine();
  // Only the low four bits choose the buttons; any other value shows an OK box and returns at once
  // without reading input.
  const bool yesNo = (flags & 0x0Fu) == kMbYesNo;
  out_ << "\n+--- " << escapedText(caption ? *caption : std::string_view("Message")) << "\n";
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) out_ << "| " << escapedText(line) << "\n";
  out_ << "+--- " << (yesNo ? "[Yes] [No]" : "[OK]") << "\n";
  if (!yesNo) {
    out_.flush();
    return kIdOk;
  }
  for (;;) {
    out_ << "Yes or No? (y/n) " << std::flush;
    std::string line;
    // End of input answers No, so closed input never confirms.
    if (!std::getline(in_, line)) {
      out_ << "\n(end of input: No)\n";
      return kIdNo;
    }
    const std::string answer = trimmedLower(line);
    if (echoInput_) out_ << answer << "\n";
    if (answer == "y" || answer == "yes") return kIdYes;
    // Any other answer asks again.
    if (answer == "n" || answer == "no") return kIdNo;
  }
}

void ConsoleWindow::draw() {
  endProgressLine();
  out_ << "\n==== " << caption_ << " " << std::string(40, '=') << (closeBox_ ? " [x]" : "") << "\n";
  if (driveListVisible_) {
    out_ << " Drives" << (driveListEnabled_ ? ":" : " (locked):") << "\n";
    for (std::size_t i = 0; i < driveItems_.size(); ++i) {
      out_ << (static_cast<int>(i) == selected_ ? "  > " : "    ") << i << "  "
           << escapedText(driveItems_[i]) << "\n";
    }
  }
  out_ << " Update F/W to  " << escapedText(updateText_) << "\n";
  if (controlPanelVisible_) {
    out_ << " " << (updateEnabled_ ? "[ Update ]" : "( Update )") << "   "
         << (exitEnabled_ ? "[ Exit ]" : "( Exit )") << "\n";
  } else {
    out_ << " " << escapedText(panelText_) << "\n";
  }
  const int span = std::max(1, progressMax_ - progressMin_);
  // Same bar arithmetic as drawProgress, printed here as a fixed line of the full form.
  const int filled = std::clamp((progressPos_ - progressMin_) * kBarWidth / span, 0, kBarWidth);
  out_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << progressPos_
       << "/" << progressMax_ << "\n";
  out_ << " Status: " << escapedText(status_) << "\n";
  printHelp();
  out_ << "> " << std::flush;
}

void ConsoleWindow::printHelp() {
  std::string commands;
  if (controlPanelVisible_ && updateEnabled_) commands += "u = Update, ";
  if (controlPanelVisible_ && exitEnabled_) commands += "e = Exit, ";
  // Selection is offered under the same conditions handleCommand checks: the list is visible and
  // enabled and has at least one item.
  if (driveListVisible_ && driveListEnabled_ && !driveItems_.empty()) {
    commands += "s N = select drive N, ";
  }
  commands += "v = click the version";
  if (closeBox_) commands += ", q = close";
  out_ << " Commands: " << commands << "\n";
}

void ConsoleWindow::handleCommand(const std::string& line) {
  const std::string command = trimmedLower(line);
  // The echo comes before the handler check, so every line shows even when no handler is set.
  if (echoInput_) out_ << command << "\n";
  if (events_ == nullptr || command.empty()) return;
  if (command == "u") {
    // Returning the handler's void result ends the command without the message below.
    if (controlPanelVisible_ && updateEnabled_) return events_->bbFlashClick();
    out_ << "Update is not available now.\n";
  } else if (command == "e") {
    if (controlPanelVisible_ && exitEnabled_) return events_->btnExitClick();
    out_ << "Exit is not available now.\n";
  } else if (command == "v") {
    events_->eUpdateClick();
  } else if (command == "q") {
    if (closeBox_) return events_->formClose();
    out_ << "The window has no close box now.\n";
  } else if (command.size() > 2 && command[0] == 's' && command[1] == ' ') {
    const std::string number = trimmedLower(command.substr(2));
    int index = -1;
    // Trailing text fails the end check, and a negative value such as "s -1" fails index >= 0.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    const bool valid = error == std::errc() && end == number.data() + number.size() && index >= 0 &&
                       static_cast<std::size_t>(index) < driveItems_.size();
    if (!valid || !driveListVisible_ || !driveListEnabled_) {
      out_ << "No drive " << number << " to select.\n";
      return;
    }
    selectDriveItem(index);
    // The handler receives selected_, which is the index just set.
    events_->cbDrvChange(selected_);
  } else {
    out_ << "Unknown command \"" << command << "\".\n";
    printHelp();
  }
}

}  // namespace romlift::posix
