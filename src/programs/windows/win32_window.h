// The Window seam on Windows: a hidden application window titled by the program (what a
// second copy finds, and the owner of the form and of every message box) and the form with
// its controls and timers, built with the plain Win32 API.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "programs/windows/form_layout.h"
#include "seams/window.h"

namespace romlift::win32 {

class Win32Window final : public Window {
 public:
  explicit Win32Window(HINSTANCE instance);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  void setEventHandler(FormEvents* events) override { events_ = events; }

  void setApplicationTitle(std::string_view title) override;
  void setMainWindowHidden(bool hidden) override { mainWindowHidden_ = hidden; }
  void runMessageLoop() override;
  void processMessages() override;
  void quit() override;
  int messageBox(std::string_view text, std::optional<std::string_view> caption,
                 std::uint32_t flags) override;
  // Asked before each box: a text the drive layer has for the user (which device Windows
  // refused and what is needed), shown under the box's own text when there is one.
  void setBoxNotice(std::function<std::string()> notice) { boxNotice_ = std::move(notice); }

  void createForm() override;
  void setCaption(std::string_view caption) override;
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

  // While a reason is given the end of the session is refused (WM_QUERYENDSESSION answers no),
  // and Windows shows the reason for the program; none lets the session end again.
  void holdSessionEnd(const std::optional<std::string>& reason);
  // What ends the process when the session ends and the run answers a code: ExitProcess, as
  // Windows would end the program anyway; a test watches instead.
  void setProcessEnd(std::function<void(std::uint32_t code)> end) { processEnd_ = std::move(end); }

 private:
  static LRESULT CALLBACK applicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK updateEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onApplicationMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT onFormMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void registerClasses();
  void createApplicationWindow();
  void createFonts();
  void createControls();
  void fitDriveList();
  HWND control(ControlId id) const;
  void showForm();
  void minimiseApplication();
  void restoreFromMinimised();
  void dispatch(MSG& message);
  // Both top-level windows are asked; the answer is the program's.
  LRESULT onSessionMessage(UINT message, WPARAM wParam);
  void showSessionReason();
  // Whether a control's click may reach the run: a disabled or hidden control takes none.
  bool usable(ControlId id) const;

  HINSTANCE instance_;
  FormEvents* events_ = nullptr;
  HWND application_ = nullptr;
  HWND form_ = nullptr;
  std::array<HWND, 16> controls_{};
  std::array<HFONT, 4> fonts_{};
  WNDPROC editProc_ = nullptr;
  std::array<bool, 3> timers_{};

  std::function<std::string()> boxNotice_;
  bool mainWindowHidden_ = false;
  bool quitRequested_ = false;
  bool closeBox_ = true;
  bool closeRequested_ = false;
  bool minimised_ = false;
  std::optional<std::string> sessionHold_;
  bool sessionEnded_ = false;
  std::function<void(std::uint32_t)> processEnd_ = [](std::uint32_t code) { ExitProcess(code); };
};

}  // namespace romlift::win32
