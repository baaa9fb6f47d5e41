// The Window seam: what the start-up, the identification and the flash procedure need of the
// main window and the application object. The Win32 window, the console and the recording
// fake of the tests implement it; the core's window logic receives its events. The seam only
// shows: the core keeps the form's state itself (form/form_state.h) and never reads it back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "romlift/product.h"

namespace romlift {

// Message box flags and answers, with the values of the Windows message box.
inline constexpr std::uint32_t kMbOk = 0x00;
inline constexpr std::uint32_t kMbYesNo = 0x04;
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr std::uint32_t kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Panel1's text in the form's loaded state, until identification finds a drive or none.
inline constexpr std::string_view kLoadedPanelText = "Can't recognize device!";

enum class FormTimer { timer1, timer2, timer3 };

// What the main form shows; the defaults are the form's loaded state.
struct FormContent {
  std::string caption = ROMLIFT_DESIGN_CAPTION;
  bool closeBox = true;
  std::vector<std::string> driveItems;
  int selectedDriveItem = -1;
  bool driveListVisible = true;
  bool driveListEnabled = true;
  bool controlPanelVisible = false;
  bool updateButtonEnabled = false;
  bool exitButtonEnabled = true;
  std::string panelText{kLoadedPanelText};
  std::string updateText;
  int progressMinimum = 0;
  int progressMaximum = 100;
  int progressPosition = 0;
  bool progressEnabled = true;
  std::string statusText;
  std::array<bool, 3> timers = {true, true, true};

  bool timerEnabled(FormTimer timer) const { return timers[static_cast<std::size_t>(timer)]; }
};

// Events of the main window, handled by the core's window logic.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  // The user chose item `index` of the drive list.
  virtual void onDriveChosen(int index) = 0;
  virtual void runUpdate() = 0;
  virtual void onVersionFieldClicked() = 0;
  virtual void onExitClicked() = 0;
  virtual void onFormClosed() = 0;
  virtual void timerTick(FormTimer timer) = 0;
  // The system's session ends now, whatever the program answered when asked. Answers the code
  // the program ends with at once, its records written; none where nothing is under way.
  virtual std::optional<std::int32_t> onSessionEnded() { return std::nullopt; }
};

class Window {
 public:
  virtual ~Window() = default;

  virtual void setEventHandler(FormEvents* events) = 0;

  // Application object.
  virtual void setApplicationTitle(std::string_view title) = 0;
  virtual void setMainWindowHidden(bool hidden) = 0;
  // Runs the message loop until quit() has been asked for.
  virtual void runMessageLoop() = 0;
  // Handles the window messages that are waiting, then returns.
  virtual void processMessages() = 0;
  virtual void quit() = 0;
  // Modal box; no caption shows the system's default title. Returns kIdOk, kIdYes or kIdNo.
  virtual int messageBox(std::string_view text, std::optional<std::string_view> caption,
                         std::uint32_t flags) = 0;

  // Form. createForm builds it in its loaded state; it shows when the message loop starts,
  // unless the main window is hidden.
  virtual void createForm() = 0;
  virtual void setCaption(std::string_view caption) = 0;
  virtual void setCloseBox(bool present) = 0;  // the system menu with close and minimise boxes
  virtual void close() = 0;                    // closes the form; its close event follows

  // cbDrv: the drive list.
  virtual void addDriveItem(std::string_view text) = 0;
  virtual void setDriveItem(int index, std::string_view text) = 0;
  virtual void selectDriveItem(int index) = 0;  // -1 selects nothing
  virtual void setDriveListVisible(bool visible) = 0;
  virtual void setDriveListEnabled(bool enabled) = 0;
  virtual void focusDriveList() = 0;

  // pCtrl with bbFlash and btnExit; Panel1; eUpdate.
  virtual void setControlPanelVisible(bool visible) = 0;
  virtual void setUpdateButtonEnabled(bool enabled) = 0;
  virtual void setExitButtonEnabled(bool enabled) = 0;
  virtual void setPanelText(std::string_view text) = 0;
  virtual void setUpdateText(std::string_view text) = 0;

  // ProgressBar1.
  virtual void setProgressRange(int minimum, int maximum) = 0;
  virtual void setProgressPosition(int position) = 0;
  virtual void setProgressEnabled(bool enabled) = 0;

  // StatusBar1's simple text.
  virtual void setStatusText(std::string_view text) = 0;

  // Timer1 to Timer3.
  virtual void setTimerEnabled(FormTimer timer, bool enabled) = 0;
};

}  // namespace romlift
