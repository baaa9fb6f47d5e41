/*
 * Implements the window seam in a terminal. Each setter records the form's state in shown_.
 * runMessageLoop redraws that state whole, reads one line of input and turns it into the event a
 * click would raise on events_. Before each read the loop fires every enabled timer, and
 * processMessages fires them without reading. Between reads, progress and status changes either
 * redraw only the bar line in place on a terminal or print a plain line, and endProgressLine
 * closes that open line before other output. Nothing is drawn until the loop has started on a
 * created, unhidden form.
 */
#include "programs/console/console_window.h"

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

// Strips spaces, tabs and carriage returns from both ends and lowercases the rest, so " Y\r" from
// a file with CRLF endings reads as "y". An all-blank line gives an empty string.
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
  formCreated_ = true;
  shown_ = FormContent{};
}

void ConsoleWindow::runMessageLoop() {
  // The loop counts as started only when a visible form exists at this point. Otherwise shown()
  // stays false for the whole run and no setter ever draws.
  if (formCreated_ && !hidden_) loopStarted_ = true;
  while (!quitRequested_) {
    // Timers fire before every read, so a timer handler that calls quit() ends the loop before
    // another prompt is drawn.
    tickTimers();
    if (quitRequested_) break;
    if (shown()) draw();
    std::string line;
    bool read = false;
    {
      // Scoped to the blocking read alone, so it is gone before the command's handler runs.
      const CommandWait wait;
      read = static_cast<bool>(std::getline(in_, line));
    }
    if (!read) {
      // End of input closes the window, whatever state it is in: nothing could end it later.
      if (events_ != nullptr) events_->onFormClosed();
      break;
    }
    handleCommand(line);
  }
  // A bar left open by the last in-place redraw gets its line break before anything else is
  // written.
  endProgressLine();
  out_.flush();
}

void ConsoleWindow::processMessages() {
  tickTimers();
}

void ConsoleWindow::tickTimers() {
  if (events_ == nullptr || !formCreated_) return;
  // Fires in the fixed order timer1, timer2, timer3, each at most once per call. There is no
  // interval here: every call is one tick.
  for (FormTimer timer : {FormTimer::timer1, FormTimer::timer2, FormTimer::timer3}) {
    if (shown_.timerEnabled(timer)) events_->timerTick(timer);
  }
}

void ConsoleWindow::setTimerEnabled(FormTimer timer, bool enabled) {
  shown_.timers[timerIndex(timer)] = enabled;
}

void ConsoleWindow::close() {
  if (events_ != nullptr) events_->onFormClosed();
}

void ConsoleWindow::setDriveItem(int index, std::string_view text) {
  // Out-of-range indexes are ignored, because only addDriveItem adds items.
  if (index >= 0 && static_cast<std::size_t>(index) < shown_.driveItems.size()) {
    shown_.driveItems[static_cast<std::size_t>(index)] = text;
  }
}

void ConsoleWindow::selectDriveItem(int index) {
  // -1 is accepted and means no selection, so draw then marks no item.
  if (index >= -1 && index < static_cast<int>(shown_.driveItems.size()))
    shown_.selectedDriveItem = index;
}

void ConsoleWindow::setProgressRange(int minimum, int maximum) {
  shown_.progressMinimum = minimum;
  shown_.progressMaximum = maximum;
}

void ConsoleWindow::setProgressPosition(int position) {
  // The upper bound is raised to the minimum when the range is inverted, which keeps std::clamp's
  // lo <= hi rule. For example, range 0..100 with position 150 stores 100. An unchanged position
  // prints nothing, so a piped log gets one line per step.
  const int clamped = std::clamp(position, shown_.progressMinimum,
                                 std::max(shown_.progressMinimum, shown_.progressMaximum));
  if (clamped == shown_.progressPosition) return;
  shown_.progressPosition = clamped;
  if (!shown()) return;
  if (terminal_) {
    drawProgress();
  } else {
    out_ << "progress " << shown_.progressPosition << "/" << shown_.progressMaximum << "\n";
  }
}

void ConsoleWindow::setStatusText(std::string_view text) {
  if (text == shown_.statusText) return;
  shown_.statusText = text;
  if (!shown()) return;
  if (terminal_) {
    drawProgress();
  } else {
    out_ << "status: " << escapedText(shown_.statusText) << "\n";
  }
}

void ConsoleWindow::drawProgress() {
  // A span of at least 1 avoids dividing by zero on an empty range. For example, range 0..200 at
  // position 50 gives 50*30/200 = 7 '#' and 23 '.'.
  const int span = std::max(1, shown_.progressMaximum - shown_.progressMinimum);
  const int filled = std::clamp(
      (shown_.progressPosition - shown_.progressMinimum) * kBarWidth / span, 0, kBarWidth);
  // "\r" returns to the start of the line and "\x1b[K" erases what is left of a longer earlier
  // line, so each redraw overwrites in place. The cursor is left on that line, which
  // progressLineOpen_ records.
  out_ << "\r [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] "
       << shown_.progressPosition << "/" << shown_.progressMaximum << "  "
       << escapedText(shown_.statusText) << "\x1b[K" << std::flush;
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
  // Only the low four bits pick the buttons. Any other value there shows OK and returns kIdOk at
  // once without reading input.
  const bool yesNo = (flags & 0x0Fu) == kMbYesNo;
  out_ << "\n+--- " << escapedText(caption ? *caption : std::string_view("Message")) << "\n";
  std::istringstream lines{std::string(text)};
  // Each line of the text gets its own "| " prefix, and an empty text prints no body lines.
  for (std::string line; std::getline(lines, line);) out_ << "| " << escapedText(line) << "\n";
  out_ << "+--- " << (yesNo ? "[Yes] [No]" : "[OK]") << "\n";
  if (!yesNo) {
    out_.flush();
    return kIdOk;
  }
  // Anything other than y, yes, n or no asks again. End of input answers No, so a script that runs
  // out of answers never confirms.
  for (;;) {
    out_ << "Yes or No? (y/n) " << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      out_ << "\n(end of input: No)\n";
      return kIdNo;
    }
    const std::string answer = trimmedLower(line);
    if (echoInput_) out_ << answer << "\n";
    if (answer == "y" || answer == "yes") return kIdYes;
    if (answer == "n" || answer == "no") return kIdNo;
  }
}

void ConsoleWindow::draw() {
  endProgressLine();
  out_ << "\n==== " << shown_.caption << " " << std::string(40, '=')
       << (shown_.closeBox ? " [x]" : "") << "\n";
  if (shown_.driveListVisible) {
    out_ << " Drives" << (shown_.driveListEnabled ? ":" : " (locked):") << "\n";
    for (std::size_t i = 0; i < shown_.driveItems.size(); ++i) {
      out_ << (static_cast<int>(i) == shown_.selectedDriveItem ? "  > " : "    ") << i << "  "
           << escapedText(shown_.driveItems[i]) << "\n";
    }
  }
  out_ << " Update F/W to  " << escapedText(shown_.updateText) << "\n";
  if (shown_.controlPanelVisible) {
    out_ << " " << (shown_.updateButtonEnabled ? "[ Update ]" : "( Update )") << "   "
         << (shown_.exitButtonEnabled ? "[ Exit ]" : "( Exit )") << "\n";
  } else {
    out_ << " " << escapedText(shown_.panelText) << "\n";
  }
  // Same bar arithmetic as drawProgress, but printed as a line of its own rather than redrawn in
  // place.
  const int span = std::max(1, shown_.progressMaximum - shown_.progressMinimum);
  const int filled = std::clamp(
      (shown_.progressPosition - shown_.progressMinimum) * kBarWidth / span, 0, kBarWidth);
  out_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
       << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] "
       << shown_.progressPosition << "/" << shown_.progressMaximum << "\n";
  out_ << " Status: " << escapedText(shown_.statusText) << "\n";
  printHelp();
  out_ << "> " << std::flush;
}

// Lists the same conditions handleCommand checks, so only commands that would act now are offered.
// "v" is always offered.
void ConsoleWindow::printHelp() {
  std::string commands;
  if (shown_.controlPanelVisible && shown_.updateButtonEnabled) commands += "u = Update, ";
  if (shown_.controlPanelVisible && shown_.exitButtonEnabled) commands += "e = Exit, ";
  if (shown_.driveListVisible && shown_.driveListEnabled && !shown_.driveItems.empty()) {
    commands += "s N = select drive N, ";
  }
  commands += "v = click the version";
  if (shown_.closeBox) commands += ", q = close";
  out_ << " Commands: " << commands << "\n";
}

void ConsoleWindow::handleCommand(const std::string& line) {
  const std::string command = trimmedLower(line);
  if (echoInput_) out_ << command << "\n";
  // Input is echoed even without a handler. A blank line does nothing here, and the loop then
  // simply redraws the form.
  if (events_ == nullptr || command.empty()) return;
  if (command == "u") {
    // A hidden panel or a disabled button gives a message instead of the event.
    if (shown_.controlPanelVisible && shown_.updateButtonEnabled) return events_->runUpdate();
    out_ << "Update is not available now.\n";
  } else if (command == "e") {
    if (shown_.controlPanelVisible && shown_.exitButtonEnabled) return events_->onExitClicked();
    out_ << "Exit is not available now.\n";
  } else if (command == "v") {
    events_->onVersionFieldClicked();
  } else if (command == "q") {
    if (shown_.closeBox) return events_->onFormClosed();
    out_ << "The window has no close box now.\n";
  } else if (command.size() > 2 && command[0] == 's' && command[1] == ' ') {
    const std::string number = trimmedLower(command.substr(2));
    int index = -1;
    // The whole text must parse and land inside the list, so "2x" and "-1" are both rejected.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    const bool valid = error == std::errc() && end == number.data() + number.size() && index >= 0 &&
                       static_cast<std::size_t>(index) < shown_.driveItems.size();
    if (!valid || !shown_.driveListVisible || !shown_.driveListEnabled) {
      out_ << "No drive " << number << " to select.\n";
      return;
    }
    selectDriveItem(index);
    // Passes the stored selection, which selectDriveItem has just set to index.
    events_->onDriveChosen(shown_.selectedDriveItem);
  } else {
    out_ << "Unknown command \"" << command << "\".\n";
    printHelp();
  }
}

}  // namespace romlift::posix
