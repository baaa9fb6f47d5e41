/*
 * Puts a small visible window on screen and pumps its messages until the thread receives WM_QUIT.
 * bystanderProc posts that quit on the first timer tick, so the process ends either with the
 * session or after 600,000 ms, which is ten minutes.
 */
#include "bystander.h"

#include <windows.h>

namespace romlift::e2e {
namespace {

// Long enough that only the end of the session can explain its going.
constexpr UINT kLifetimeMs = 600'000;

LRESULT CALLBACK bystanderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Any tick from the timer ends the loop, and every message, the timer's included, still goes on
  // to the default handling.
  if (message == WM_TIMER) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int runBystander() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = bystanderProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "RomliftE2eBystander";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, windowClass.lpszClassName, "romlift-e2e bystander",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 80, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  SetTimer(window, 1, kLifetimeMs, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  // Returns 0 however the loop stopped, since GetMessageA returning -1 on failure also ends it.
  return 0;
}

}  // namespace romlift::e2e
