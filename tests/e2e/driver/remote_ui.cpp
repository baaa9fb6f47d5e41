/*
 * Drives another process's windows from outside. Windows are found by enumerating top-level
 * windows and matching owner process and class. Text, counts and positions are read through window
 * messages sent with a timeout. Buttons are pressed by posted messages. The status bar text takes
 * a buffer allocated inside the program's own memory. The saveWindowPicture helper captures the
 * screen area under a window into a BMP file.
 */
#include "remote_ui.h"

#include <commctrl.h>

#include <array>
#include <fstream>

#include "programs/windows/form_controls.h"

namespace romlift::e2e {
namespace {

// Stretched like every other bound, so it follows ROMLIFT_E2E_WAIT_SCALE.
constexpr UINT kSendTimeoutMs = 5000;
// The static control that holds a message box's text.
constexpr int kMessageBoxText = 0xFFFF;

// Not SMTO_ABORTIFHUNG: Wine takes a window that has answered no message for 5 s for hung, and
// under TCG a program showing its first box can be that slow (its caption read as "").
LRESULT sendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A timed-out or failed send answers 0, so callers read an empty text or a zero count instead of
  // blocking.
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, stretched(kSendTimeoutMs),
                           &result)) {
    return 0;
  }
  return static_cast<LRESULT>(result);
}

// Carries the criteria and the result through EnumWindows' single LPARAM.
struct Search {
  DWORD process;
  const char* windowClass;
  bool visibleOnly;
  HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process) return TRUE;
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) != search->windowClass) return TRUE;
  if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
  // Returning FALSE stops the enumeration at the first match, so found holds one window even when
  // the process has several of that class.
  search->found = window;
  return FALSE;
}

HWND findTopLevel(DWORD process, const char* windowClass, bool visibleOnly) {
  Search search{process, windowClass, visibleOnly, nullptr};
  // "#32770" is the system's dialog class, which message boxes use.
  EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK findIcon(HWND child, LPARAM parameter) {
  char name[32] = "";
  GetClassNameA(child, name, sizeof name);
  const auto style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
  // An icon counts only when a visible static control of icon type actually holds an icon handle.
  if (std::string(name) == "Static" && (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
      sendTo(child, STM_GETICON, 0, 0) != 0) {
    *reinterpret_cast<bool*>(parameter) = true;
  }
  // Enumeration always continues; once set, the flag stays true.
  return TRUE;
}

}  // namespace

std::string windowText(HWND window) {
  const auto length = sendTo(window, WM_GETTEXTLENGTH, 0, 0);
  // One more byte than the length makes room for the terminating NUL that WM_GETTEXT writes.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const auto copied =
      sendTo(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  // Trimming to the copied count drops the NUL. After a failed send this gives "".
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::optional<MessageBoxView> waitForMessageBox(const ProgramRun& run, DWORD ms) {
  HWND box = nullptr;
  waitUntil(
      [&] {
        // Only visible dialogs count, and polling also stops when the process has ended, so a
        // program that quits without a box gives nullopt early.
        box = findTopLevel(run.id(), "#32770", true);
        return box != nullptr || !run.running();
      },
      ms);
  if (box == nullptr) return std::nullopt;
  MessageBoxView view;
  view.window = box;
  view.caption = windowText(box);
  view.text = windowText(GetDlgItem(box, kMessageBoxText));
  // Buttons are listed in this fixed order, so a Yes/No box gives {IDYES, IDNO}, which matches
  // what callers pass to expectBox.
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
    HWND button = GetDlgItem(box, id);
    if (button != nullptr && IsWindowVisible(button)) view.buttons.push_back(id);
  }
  EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&view.icon));
  view.owner = GetWindow(box, GW_OWNER);
  return view;
}

bool pressBoxButton(const MessageBoxView& box, int buttonId) {
  HWND button = GetDlgItem(box.window, buttonId);
  if (button == nullptr) return false;
  // WM_COMMAND is posted to the box itself, as the button would send it, so the driver does not
  // block while the program acts on the answer.
  PostMessageA(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  // The box counts as gone once it is destroyed or hidden.
  return waitUntil([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); });
}

HWND findWindowOf(const ProgramRun& run, const char* windowClass) {
  return findTopLevel(run.id(), windowClass, false);
}

HWND waitForShownForm(const ProgramRun& run, DWORD ms) {
  HWND form = nullptr;
  waitUntil(
      [&] {
        form = findTopLevel(run.id(), win32::kFormClass, true);
        return form != nullptr || !run.running();
      },
      ms);
  return form;
}

RECT placeIn(HWND control, HWND parent) {
  RECT place{};
  GetWindowRect(control, &place);
  // Mapping both corners of the rectangle at once turns screen coordinates into the parent's
  // client coordinates.
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

HWND controlOf(HWND form, int id) {
  if (HWND direct = GetDlgItem(form, id)) return direct;
  // Falls back to the controls held inside the pCtrl container.
  return GetDlgItem(GetDlgItem(form, win32::kPCtrl), id);
}

void clickButton(HWND button) {
  PostMessageA(button, BM_CLICK, 0, 0);
}

ProgressView readProgress(HWND form) {
  HWND bar = controlOf(form, win32::kProgressBar1);
  // PBM_GETRANGE answers the low limit for TRUE and the high limit for FALSE.
  return {static_cast<int>(sendTo(bar, PBM_GETPOS, 0, 0)),
          static_cast<int>(sendTo(bar, PBM_GETRANGE, TRUE, 0)),
          static_cast<int>(sendTo(bar, PBM_GETRANGE, FALSE, 0))};
}

DriveListView readDriveList(HWND form) {
  // An item's text cannot be asked for across processes under Wine (CB_GETLBTEXT fails
  // there); the closed list's own text is the selected item's.
  HWND list = controlOf(form, win32::kCbDrv);
  return {static_cast<int>(sendTo(list, CB_GETCOUNT, 0, 0)),
          static_cast<int>(sendTo(list, CB_GETCURSEL, 0, 0)), windowText(list)};
}

std::string readStatusText(const ProgramRun& run, HWND form) {
  // The status bar writes its text to an address in the program: lend it some of its memory.
  constexpr std::size_t kSize = 512;
  void* remote = VirtualAllocEx(run.process(), nullptr, kSize, MEM_COMMIT, PAGE_READWRITE);
  if (remote == nullptr) return {};
  HWND bar = controlOf(form, win32::kStatusBar1);
  // Only the low word holds the length. A text of 512 characters or more is returned as empty
  // rather than read in part.
  const auto length = LOWORD(sendTo(bar, SB_GETTEXTLENGTHA, 0, 0));
  std::array<char, kSize> text{};
  if (length < kSize) {
    // The pointer belongs to the program's address space, so SB_GETTEXTA writes into the borrowed
    // block, and ReadProcessMemory copies it back.
    sendTo(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(run.process(), remote, text.data(), length, nullptr);
  }
  // The block is freed on every path after allocation.
  VirtualFreeEx(run.process(), remote, 0, MEM_RELEASE);
  return std::string(text.data(), length < kSize ? length : 0);
}

bool saveWindowPicture(HWND window, const std::string& path) {
  RECT frame;
  GetWindowRect(window, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  // Copies what the screen shows, so anything overlapping the window appears in the picture as
  // well.
  BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
  SelectObject(memory, previous);

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  // A positive height gives a bottom-up DIB, the row order BMP files expect.
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // Rows are padded to multiples of 4 bytes. For example, a width of 101 gives 303 bytes, rounded
  // up to 304.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~DWORD{3};
  std::string pixels(stride * static_cast<DWORD>(height), '\0');
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  // The pixels follow the two headers directly: 14 + 40 = 54 bytes from the start.
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  // The stream state after the last write reports whether the file was opened and all three parts
  // were written.
  return static_cast<bool>(out);
}

}  // namespace romlift::e2e
