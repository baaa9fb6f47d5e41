/*
 * Registers a window class for raised panels that paint their own caption, centred in the font
 * they were given. The panels pass their children's command and colour messages up to the parent,
 * so buttons placed inside still reach the form's handler.
 */
#include "programs/windows/panel_class.h"

#include "programs/windows/form_controls.h"

namespace romlift::win32 {
namespace {

void paintPanel(HWND panel) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(panel, &paint);
  RECT area;
  GetClientRect(panel, &area);
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &area, BDR_RAISEDOUTER, BF_RECT);

  char caption[256];
  // A caption longer than the buffer is cut to 255 characters. An empty caption draws only the
  // face and the edge.
  const int length = GetWindowTextA(panel, caption, sizeof caption);
  if (length > 0) {
    // The font given by WM_SETFONT is kept in GWLP_USERDATA. Without one, the DC's default font
    // draws the text.
    auto font = reinterpret_cast<HFONT>(GetWindowLongPtrA(panel, GWLP_USERDATA));
    HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextA(dc, caption, length, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (previous != nullptr) SelectObject(dc, previous);
  }
  EndPaint(panel, &paint);
}

LRESULT CALLBACK panelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      paintPanel(panel);
      return 0;
    case WM_ERASEBKGND:
      // Background erasing is skipped because WM_PAINT fills the whole client area itself.
      return 1;
    case WM_SETFONT:
      SetWindowLongPtrA(panel, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
      // The low word of lParam is WM_SETFONT's redraw flag.
      if (LOWORD(lParam) != 0) InvalidateRect(panel, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrA(panel, GWLP_USERDATA);
    case WM_SETTEXT: {
      // The default handler stores the text, then the invalidation repaints the panel with the new
      // caption.
      const LRESULT result = DefWindowProcA(panel, message, wParam, lParam);
      InvalidateRect(panel, nullptr, TRUE);
      return result;
    }
    case WM_COMMAND:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
      // The buttons inside belong to the form's logic.
      return SendMessageA(GetParent(panel), message, wParam, lParam);
    default:
      return DefWindowProcA(panel, message, wParam, lParam);
  }
}

}  // namespace

bool registerPanelClass(HINSTANCE instance) {
  WNDCLASSA panelClass{};
  panelClass.lpfnWndProc = panelProc;
  panelClass.hInstance = instance;
  panelClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  panelClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  panelClass.lpszClassName = kPanelClass;
  // A class that is already registered counts as success, so a second call also returns true.
  return RegisterClassA(&panelClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace romlift::win32
