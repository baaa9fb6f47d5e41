// The form's controls as the window builds them: class, caption, styles, place and font, in
// the order they are created, which is also their tab order.
#pragma once

#include <windows.h>

#include <span>

#include "programs/windows/form_controls.h"

namespace romlift::win32 {

// The form's client area.
inline constexpr int kClientWidth = 384;
inline constexpr int kClientHeight = 165;

enum class FontKind { regular11, bold11, regular13, bold13 };

struct ControlLayout {
  ControlId id;
  const char* windowClass;
  const char* caption;
  DWORD style;
  DWORD exStyle;
  int left, top, width, height;
  bool insideControlPanel;  // a child of pCtrl rather than of the form
  FontKind font;
};

std::span<const ControlLayout> formLayout();

// cbDrv's height when closed; the height in its layout includes the list that drops down.
inline constexpr int kDriveListClosedHeight = 21;

// The form's frame styles: single fixed border, system menu and minimise box, always on top.
inline constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
inline constexpr DWORD kFormExStyle = WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

struct TimerLayout {
  UINT_PTR id;
  UINT intervalMs;
};
// Timer1, Timer2 and Timer3, all enabled when the form is built.
inline constexpr TimerLayout kTimers[3] = {{1, 1000}, {2, 1000}, {3, 10}};

}  // namespace romlift::win32
