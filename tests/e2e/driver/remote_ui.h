// The program's windows seen from the test driver: found by process, read through window
// messages (and, for the status bar, through the program's own memory), and pressed.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "program_run.h"

namespace romlift::e2e {

struct MessageBoxView {
  HWND window = nullptr;
  std::string caption;
  std::string text;
  std::vector<int> buttons;  // ids of the visible buttons (IDOK, IDYES, IDNO, ...)
  bool icon = false;
  HWND owner = nullptr;
};

// The next message box of `run`; nullopt when none appears in time (or the program ends).
std::optional<MessageBoxView> waitForMessageBox(const ProgramRun& run, DWORD ms = kWaitMs);
// Presses one of the box's buttons and waits until the box has gone.
bool pressBoxButton(const MessageBoxView& box, int buttonId);

// The program's top-level windows of a class: the form, or the hidden application window.
HWND findWindowOf(const ProgramRun& run, const char* windowClass);
// The form, once it is shown.
HWND waitForShownForm(const ProgramRun& run, DWORD ms = kWaitMs);

std::string windowText(HWND window);
// Place of a control in the client area of `parent`.
RECT placeIn(HWND control, HWND parent);
HWND controlOf(HWND form, int id);  // also finds the buttons inside pCtrl
// Clicks a push button the way a mouse click does; a disabled button does not answer.
void clickButton(HWND button);

struct ProgressView {
  int position = 0;
  int minimum = 0;
  int maximum = 0;
};
ProgressView readProgress(HWND form);

struct DriveListView {
  int count = 0;
  int selected = -1;
  std::string selectedText;  // what the closed list shows
};
DriveListView readDriveList(HWND form);

// The status bar's simple text, read from the program's memory.
std::string readStatusText(const ProgramRun& run, HWND form);

// Saves what the screen shows of `window` as a 24-bit BMP file.
bool saveWindowPicture(HWND window, const std::string& path);

}  // namespace romlift::e2e
