/*
 * Implements the Window seam with two top-level windows: a hidden popup application window, which
 * owns the form and every message box and stands for the program in the task bar while minimised,
 * and the form, built from formLayout() with its fonts, timers and a subclassed version field. The
 * static window procedures find the Win32Window through GWLP_USERDATA, which is set from the
 * create parameter at WM_NCCREATE. They forward to onApplicationMessage and onFormMessage, which
 * turn commands, timers, close requests and session messages into calls on the FormEvents handler.
 * Control handles are null until createForm has run, so the control setters act on nothing before
 * it. Both loops dispatch through IsDialogMessageA and stop on quitRequested_, which quit sets.
 */
#include "programs/windows/win32_window.h"

#include <commctrl.h>

#include <string>

#include "platform/win32/library_search.h"
#include "programs/windows/form_controls.h"
#include "programs/windows/panel_class.h"
#include "programs/windows/resource_ids.h"

namespace romlift::win32 {
namespace {

// Sent to the application window to hide it again once its restore has finished.
constexpr UINT kHideApplication = WM_APP + 1;

// Copies the view into an owned string, because the ANSI calls below need the terminating null
// that a string_view need not have.
std::string text(std::string_view view) {
  return std::string(view);
}

// Maps a WM_TIMER id back to its FormTimer by comparing it with kTimers; any id that matches
// neither of the first two entries is treated as timer3.
FormTimer timerOf(WPARAM id) {
  if (id == kTimers[0].id) return FormTimer::timer1;
  if (id == kTimers[1].id) return FormTimer::timer2;
  return FormTimer::timer3;
}

// Gives the slot in kTimers and timers_ for a timer; the trailing return covers values outside the
// three enumerators.
std::size_t timerIndex(FormTimer timer) {
  switch (timer) {
    case FormTimer::timer1:
      return 0;
    case FormTimer::timer2:
      return 1;
    case FormTimer::timer3:
      return 2;
  }
  return 2;
}

// Reads the owner pointer stored in the window's user data; it is null until a procedure or
// createControls has stored it.
template <class Owner>
Owner* ownerOf(HWND window) {
  return reinterpret_cast<Owner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

}  // namespace

Win32Window::Win32Window(HINSTANCE instance) : instance_(instance) {
  // The common controls are no library Windows always takes from its own folder: imported, a
  // file of their name beside the program would be loaded in their place.
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  if (HMODULE library = loadSystemLibrary("comctl32.dll")) {
    if (const auto init = reinterpret_cast<Init>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "InitCommonControlsEx")))) {
      INITCOMMONCONTROLSEX controls{};
      controls.dwSize = sizeof controls;
      // Registers the standard, bar and progress classes, which cover the status bar and progress
      // bar that the layout creates.
      controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS;
      init(&controls);
    }
  }
  // Classes are registered once, here, so that createApplicationWindow and createForm can later
  // create windows of them at any time.
  registerClasses();
}

Win32Window::~Win32Window() {
  // The run that handled the events may be gone; what the windows send while they close is not
  // for it.
  events_ = nullptr;
  // The form is destroyed before its owner, and the fonts are deleted only after the controls that
  // were given them are gone.
  if (form_ != nullptr) DestroyWindow(form_);
  if (application_ != nullptr) DestroyWindow(application_);
  for (HFONT font : fonts_) {
    if (font != nullptr) DeleteObject(font);
  }
}

void Win32Window::registerClasses() {
  // One icon serves both classes, so the task bar button and the form's caption show the same one.
  HICON icon = LoadIconA(instance_, MAKEINTRESOURCEA(ROMLIFT_IDI_APPLICATION));

  WNDCLASSA application{};
  application.lpfnWndProc = applicationProc;
  application.hInstance = instance_;
  application.hIcon = icon;
  application.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  application.lpszClassName = kApplicationClass;
  RegisterClassA(&application);

  WNDCLASSA form{};
  form.lpfnWndProc = formProc;
  form.hInstance = instance_;
  form.hIcon = icon;
  form.hCursor = application.hCursor;
  // A system colour brush belongs to the system, so nothing has to delete it when the class goes.
  form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  form.lpszClassName = kFormClass;
  RegisterClassA(&form);

  registerPanelClass(instance_);
}

void Win32Window::createApplicationWindow() {
  // Idempotent, and called by setApplicationTitle, createForm and messageBox alike. `this` is
  // passed as the create parameter so that applicationProc can store it at WM_NCCREATE.
  if (application_ != nullptr) return;
  // Never shown but when minimised: then it stands for the program in the task bar.
  application_ =
      CreateWindowExA(0, kApplicationClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                      0, 0, 0, 0, nullptr, nullptr, instance_, this);
}

void Win32Window::createFonts() {
  // A negative height asks for a character height in pixels, without the internal leading. The
  // four fonts fill fonts_ in the slots named by FontKind.
  const auto make = [](int height, int weight) {
    return CreateFontA(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, "Verdana");
  };
  fonts_[static_cast<std::size_t>(FontKind::regular11)] = make(-11, FW_NORMAL);
  fonts_[static_cast<std::size_t>(FontKind::bold11)] = make(-11, FW_BOLD);
  fonts_[static_cast<std::size_t>(FontKind::regular13)] = make(-13, FW_NORMAL);
  fonts_[static_cast<std::size_t>(FontKind::bold13)] = make(-13, FW_BOLD);
}

void Win32Window::setApplicationTitle(std::string_view title) {
  createApplicationWindow();
  SetWindowTextA(application_, text(title).c_str());
}

void Win32Window::createForm() {
  // A second call leaves the form and its controls as they are.
  if (form_ != nullptr) return;
  createApplicationWindow();
  createFonts();

  // Stays empty if the string resource is missing; a longer text is cut to 63 characters plus its
  // null.
  char caption[64] = "";
  LoadStringA(instance_, ROMLIFT_IDS_FORM_CAPTION, caption, sizeof caption);

  RECT frame = {0, 0, kClientWidth, kClientHeight};
  // Grows the wanted client rectangle by the frame, caption and borders of kFormStyle, so that the
  // created window's client area is exactly kClientWidth by kClientHeight.
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  form_ = CreateWindowExA(kFormExStyle, kFormClass, caption, kFormStyle, CW_USEDEFAULT,
                          CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                          application_, nullptr, instance_, this);
  // Controls come after form_ is set because they use it as their parent, and the timers come
  // after it because setTimerEnabled only calls SetTimer once a form exists.
  createControls();
  // Switches each of the three timers on, whatever setTimerEnabled recorded before the form
  // existed.
  for (std::size_t i = 0; i < timers_.size(); ++i) setTimerEnabled(timerOf(kTimers[i].id), true);
}

void Win32Window::createControls() {
  for (const ControlLayout& layout : formLayout()) {
    // A control inside the panel takes its parent from controls_, so the layout must list the
    // panel before any control placed in it; otherwise the parent is null.
    HWND parent = layout.insideControlPanel ? control(kPCtrl) : form_;
    HWND created = CreateWindowExA(layout.exStyle, layout.windowClass, layout.caption, layout.style,
                                   layout.left, layout.top, layout.width, layout.height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)),
                                   instance_, nullptr);
    // Control ids start at 100, so id 103 goes to slot 3; every id must lie in 100..115 to fit the
    // 16 slots.
    controls_[static_cast<std::size_t>(layout.id - 100)] = created;
    // FALSE asks for no redraw, since the form is not shown yet.
    SendMessageA(created, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts_[static_cast<std::size_t>(layout.font)]), FALSE);
  }

  fitDriveList();
  // The bar runs from 0 to 100 until setProgressRange changes it.
  SendMessageA(control(kProgressBar1), PBM_SETRANGE32, 0, 100);
  // Simple mode shows one text across the whole bar, which setStatusText fills through
  // SB_SIMPLEID.
  SendMessageA(control(kStatusBar1), SB_SIMPLE, TRUE, 0);

  // The version field reports clicks, which an edit control does not.
  HWND edit = control(kEUpdate);
  // The owner pointer lets updateEditProc find this object; the edit's own procedure is kept in
  // editProc_ so every message can still reach it.
  SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  editProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(updateEditProc)));
}

void Win32Window::fitDriveList() {
  // The closed list is as high as its field plus a frame; the field follows the font unless it
  // is set. Set it once to learn the frame, then to the height that makes the given whole.
  constexpr int kItemHeight = 13;
  HWND list = control(kCbDrv);
  // wParam 0 sets the height of the items in the dropped list; -1, below, sets the selection
  // field.
  SendMessageA(list, CB_SETITEMHEIGHT, 0, kItemHeight);
  const auto closedHeight = [list] {
    RECT closed;
    GetWindowRect(list, &closed);
    return static_cast<int>(closed.bottom - closed.top);
  };
  SendMessageA(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), kItemHeight);
  // With made-up numbers: if kDriveListClosedHeight were 21 and the list measured 19 with a
  // 13-pixel field, the frame is 6, and the field becomes 13 + 21 - 19 = 15.
  const int field = kItemHeight + kDriveListClosedHeight - closedHeight();
  // A field of zero or less is not applied, and the list keeps the 13 pixels set above.
  if (field > 0) SendMessageA(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
}

HWND Win32Window::control(ControlId id) const {
  // Returns null for a control that has not been created yet.
  return controls_[static_cast<std::size_t>(id - 100)];
}

void Win32Window::showForm() {
  RECT frame;
  GetWindowRect(form_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centres the whole frame on the primary screen; the window is made topmost here.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // SWP_NOSIZE keeps the current size, so the zero width and height are ignored.
  SetWindowPos(form_, HWND_TOPMOST, left, top, 0, 0, SWP_NOSIZE);
  ShowWindow(form_, SW_SHOWNORMAL);
  UpdateWindow(form_);
  SetForegroundWindow(form_);
  // The keyboard starts at the first control that takes it, as in a dialog.
  if (HWND first = GetNextDlgTabItem(form_, nullptr, FALSE)) SetFocus(first);
}

void Win32Window::runMessageLoop() {
  // A quit that came before the loop started ends the run without ever showing the form.
  if (quitRequested_) return;
  if (form_ != nullptr && !mainWindowHidden_) showForm();
  MSG message;
  while (!quitRequested_ && GetMessageA(&message, nullptr, 0, 0) > 0) dispatch(message);
}

// Drains the queue without waiting, for use while the run is busy. A WM_QUIT found here is kept as
// quitRequested_, so a later runMessageLoop returns at once.
void Win32Window::processMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quitRequested_ = true;
      break;
    }
    dispatch(message);
  }
}

void Win32Window::dispatch(MSG& message) {
  // Lets Tab, the arrow keys and Enter move among the form's controls as in a dialog; a message it
  // consumes is neither translated nor dispatched.
  if (form_ != nullptr && IsDialogMessageA(form_, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

// The flag alone would not be seen while GetMessageA waits; the posted WM_NULL makes it return so
// the loop checks the flag.
void Win32Window::quit() {
  quitRequested_ = true;
  // Wakes the loop if it is waiting for a message.
  PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

int Win32Window::messageBox(std::string_view message, std::optional<std::string_view> caption,
                            std::uint32_t flags) {
  createApplicationWindow();
  // The box is modal to the whole program, and the form, which stays on top of everything
  // else, must not hide it.
  const bool formShown = form_ != nullptr && IsWindowVisible(form_);
  const bool formEnabled = form_ != nullptr && IsWindowEnabled(form_);
  if (formShown) {
    SetWindowPos(form_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (formEnabled) EnableWindow(form_, FALSE);

  std::string body = text(message);
  const std::string notice = boxNotice_ ? boxNotice_() : std::string();
  // The notice goes below the box's text after an empty line, and it is asked for on each box.
  if (!notice.empty()) body += "\r\n\r\n" + notice;
  const std::string title = caption ? text(*caption) : std::string();
  // A null caption lets MessageBoxA use its default title, while an empty optional text still
  // gives an empty title.
  const int answer = MessageBoxA(application_, body.c_str(), caption ? title.c_str() : nullptr,
                                 static_cast<UINT>(flags));

  if (formEnabled) EnableWindow(form_, TRUE);
  if (formShown) {
    SetWindowPos(form_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return answer;
}

void Win32Window::setCaption(std::string_view caption) {
  if (form_ != nullptr) SetWindowTextA(form_, text(caption).c_str());
}

void Win32Window::setCloseBox(bool present) {
  // The flag is kept even without a form, because the form's WM_CLOSE handling reads it.
  closeBox_ = present;
  if (form_ == nullptr) return;
  LONG_PTR style = GetWindowLongPtrA(form_, GWL_STYLE);
  style = present ? (style | WS_SYSMENU) : (style & ~static_cast<LONG_PTR>(WS_SYSMENU));
  SetWindowLongPtrA(form_, GWL_STYLE, style);
  // SWP_FRAMECHANGED makes Windows recompute and redraw the frame, so the caption buttons follow
  // the new style.
  SetWindowPos(form_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Win32Window::close() {
  if (form_ == nullptr) return;
  // The flag is set only around the synchronous send, so that onFormMessage accepts this close
  // even when the close box is removed.
  closeRequested_ = true;
  SendMessageA(form_, WM_CLOSE, 0, 0);
  closeRequested_ = false;
}

void Win32Window::addDriveItem(std::string_view item) {
  SendMessageA(control(kCbDrv), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text(item).c_str()));
}

// Replaces an item's text by deleting it and inserting the new text at the same index. Indexes
// outside the list are ignored: with 3 items, index 3 returns at once.
void Win32Window::setDriveItem(int index, std::string_view item) {
  HWND list = control(kCbDrv);
  const auto count = SendMessageA(list, CB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) return;
  const auto selected = SendMessageA(list, CB_GETCURSEL, 0, 0);
  SendMessageA(list, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendMessageA(list, CB_INSERTSTRING, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text(item).c_str()));
  // Restores the earlier selection, which deleting the item could have cleared; -1 leaves none
  // selected.
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void Win32Window::selectDriveItem(int index) {
  SendMessageA(control(kCbDrv), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32Window::setDriveListVisible(bool visible) {
  ShowWindow(control(kCbDrv), visible ? SW_SHOW : SW_HIDE);
}

void Win32Window::setDriveListEnabled(bool enabled) {
  EnableWindow(control(kCbDrv), enabled);
}

void Win32Window::focusDriveList() {
  SetFocus(control(kCbDrv));
}

void Win32Window::setControlPanelVisible(bool visible) {
  ShowWindow(control(kPCtrl), visible ? SW_SHOW : SW_HIDE);
}

void Win32Window::setUpdateButtonEnabled(bool enabled) {
  EnableWindow(control(kBbFlash), enabled);
}

void Win32Window::setExitButtonEnabled(bool enabled) {
  EnableWindow(control(kBtnExit), enabled);
}

void Win32Window::setPanelText(std::string_view caption) {
  SetWindowTextA(control(kPanel1), text(caption).c_str());
}

void Win32Window::setUpdateText(std::string_view version) {
  SetWindowTextA(control(kEUpdate), text(version).c_str());
}

void Win32Window::setProgressRange(int minimum, int maximum) {
  // PBM_SETRANGE32 takes the minimum in wParam and the maximum in lParam.
  SendMessageA(control(kProgressBar1), PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
}

void Win32Window::setProgressPosition(int position) {
  SendMessageA(control(kProgressBar1), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32Window::setProgressEnabled(bool enabled) {
  EnableWindow(control(kProgressBar1), enabled);
}

void Win32Window::setStatusText(std::string_view status) {
  SendMessageA(control(kStatusBar1), SB_SETTEXTA, SB_SIMPLEID,
               reinterpret_cast<LPARAM>(text(status).c_str()));
}

void Win32Window::setTimerEnabled(FormTimer timer, bool enabled) {
  const std::size_t index = timerIndex(timer);
  // Recorded even before the form exists; SetTimer on an id that is already running restarts it
  // with the interval.
  timers_[index] = enabled;
  if (form_ == nullptr) return;
  if (enabled) {
    SetTimer(form_, kTimers[index].id, kTimers[index].intervalMs, nullptr);
  } else {
    KillTimer(form_, kTimers[index].id);
  }
}

void Win32Window::minimiseApplication() {
  // As one program: the form hides and the application window goes to the task bar, so that a
  // second copy finds the minimised window it restores.
  minimised_ = true;
  ShowWindow(form_, SW_HIDE);
  ShowWindow(application_, SW_MINIMIZE);
}

void Win32Window::restoreFromMinimised() {
  minimised_ = false;
  ShowWindow(form_, SW_SHOW);
  SetForegroundWindow(form_);
  // The hide is posted rather than done at once, so that it runs after the restore that sent
  // WM_SIZE has finished; the handler checks minimised_ again in case the program was minimised
  // meanwhile.
  PostMessageA(application_, kHideApplication, 0, 0);
}

LRESULT CALLBACK Win32Window::applicationProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  // WM_NCCREATE brings the create parameters; messages that arrive before it see no owner and go
  // to DefWindowProcA.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = ownerOf<Win32Window>(window);
  // While CreateWindowExA is still running, application_ is not yet assigned, so messages sent
  // during creation get default handling.
  if (self == nullptr || self->application_ != window) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return self->onApplicationMessage(message, wParam, lParam);
}

bool Win32Window::usable(ControlId id) const {
  HWND item = control(id);
  return item != nullptr && IsWindowEnabled(item) && IsWindowVisible(item);
}

void Win32Window::holdSessionEnd(const std::optional<std::string>& reason) {
  sessionHold_ = reason;
  showSessionReason();
}

// Windows Vista and later show the reason of a program that holds the session off; older ones
// only ask, and have no such call.
void Win32Window::showSessionReason() {
  using Create = BOOL(WINAPI*)(HWND, LPCWSTR);
  using Destroy = BOOL(WINAPI*)(HWND);
  // The two calls are looked up at run time, and the reason is shown only where user32 has both of
  // them.
  HMODULE user = GetModuleHandleA("user32.dll");
  if (user == nullptr) return;
  const auto create = reinterpret_cast<Create>(
      reinterpret_cast<void (*)()>(GetProcAddress(user, "ShutdownBlockReasonCreate")));
  const auto destroy = reinterpret_cast<Destroy>(
      reinterpret_cast<void (*)()>(GetProcAddress(user, "ShutdownBlockReasonDestroy")));
  if (create == nullptr || destroy == nullptr) return;
  std::wstring reason;
  if (sessionHold_) {
    // Converts in two passes, first for the length and then for the text; an empty reason gives
    // length 0 and an empty wide string.
    const int length = MultiByteToWideChar(CP_ACP, 0, sessionHold_->data(),
                                           static_cast<int>(sessionHold_->size()), nullptr, 0);
    reason.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, sessionHold_->data(), static_cast<int>(sessionHold_->size()),
                        reason.data(), length);
  }
  // Applies the reason to each top-level window that exists, or removes it from each when no hold
  // is set.
  for (HWND window : {application_, form_}) {
    if (window == nullptr) continue;
    if (sessionHold_) {
      create(window, reason.c_str());
    } else {
      destroy(window);
    }
  }
}

LRESULT Win32Window::onSessionMessage(UINT message, WPARAM wParam) {
  if (message == WM_QUERYENDSESSION) return sessionHold_ ? FALSE : TRUE;
  // The session ends now, asked or not; the run records how it was left, once.
  if (wParam == FALSE || sessionEnded_ || events_ == nullptr) return 0;
  sessionEnded_ = true;
  if (const std::optional<std::int32_t> code = events_->onSessionEnded()) {
    // Called when the run answers a code, since Windows would end the program anyway once the
    // message returns.
    processEnd_(static_cast<std::uint32_t>(*code));
  }
  return 0;
}

LRESULT Win32Window::onApplicationMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      return onSessionMessage(message, wParam);
    case WM_SIZE:
      // A restore from the task bar brings the hidden form back.
      if (wParam == SIZE_RESTORED && minimised_ && form_ != nullptr) restoreFromMinimised();
      break;
    case kHideApplication:
      if (!minimised_) ShowWindow(application_, SW_HIDE);
      return 0;
    case WM_CLOSE:
      // From the task bar while minimised: the same as the form's close box.
      if (form_ != nullptr) SendMessageA(form_, WM_CLOSE, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(application_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stores the owner the same way applicationProc does, so the form's messages reach
  // onFormMessage.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = ownerOf<Win32Window>(window);
  // Messages sent while CreateWindowExA is still creating the form, and so before form_ is
  // assigned, get default handling.
  if (self == nullptr || self->form_ != window) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return self->onFormMessage(message, wParam, lParam);
}

LRESULT Win32Window::onFormMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      return onSessionMessage(message, wParam);
    case WM_COMMAND:
      // Any program may send a click; only a control that can be used now passes it on, and
      // the run checks again whether the action is allowed.
      if (events_ == nullptr) break;
      if (LOWORD(wParam) == kCbDrv && HIWORD(wParam) == CBN_SELCHANGE && usable(kCbDrv)) {
        // Passes the index of the new selection, which CB_GETCURSEL gives as -1 when nothing is
        // selected.
        events_->onDriveChosen(static_cast<int>(SendMessageA(control(kCbDrv), CB_GETCURSEL, 0, 0)));
      }
      if (LOWORD(wParam) == kBbFlash && HIWORD(wParam) == BN_CLICKED && usable(kBbFlash)) {
        events_->runUpdate();
      }
      if (LOWORD(wParam) == kBtnExit && HIWORD(wParam) == BN_CLICKED && usable(kBtnExit)) {
        events_->onExitClicked();
      }
      return 0;
    case WM_TIMER:
      // The wParam of WM_TIMER is the timer id, which is mapped back to a FormTimer for the run.
      if (events_ != nullptr) events_->timerTick(timerOf(wParam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wParam);
      // The read-only version field has the colour of an inactive window border.
      const int colour = reinterpret_cast<HWND>(lParam) == control(kEUpdate) ? COLOR_INACTIVEBORDER
                                                                             : COLOR_BTNFACE;
      // Static-coloured controls, the read-only edit among them, are drawn with this background
      // and the window text colour, and the brush returned fills the rest of the control.
      SetBkColor(dc, GetSysColor(colour));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
    }
    case WM_SYSCOMMAND:
      // The low four bits of a system command's wParam are used by the system, so they are masked
      // off before comparing.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        minimiseApplication();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Without its system menu the window is locked: Alt+F4 must not end an update either.
      if (!closeBox_ && !closeRequested_) return 0;
      if (events_ != nullptr) {
        events_->onFormClosed();
      } else {
        // With no handler set, a close simply ends the message loop.
        quit();
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(form_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::updateEditProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  auto* self = ownerOf<Win32Window>(window);
  // A left-button release is reported as a click on the version field; every message then still
  // goes to the edit control's own procedure, so it behaves as before.
  if (message == WM_LBUTTONUP && self->events_ != nullptr) self->events_->onVersionFieldClicked();
  return CallWindowProcA(self->editProc_, window, message, wParam, lParam);
}

}  // namespace romlift::win32
