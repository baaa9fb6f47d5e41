// The form as a user sees it in the offer: caption, frame, place on the screen and controls.
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "cases.h"
#include "program_flow.h"
#include "programs/windows/form_controls.h"

namespace romlift::e2e {
namespace {

// One expected control: its id, the name used in failure messages, whether its place is measured
// in pCtrl's client area rather than the form's, and its rectangle as left, top, width and height.
struct ExpectedPlace {
  int id;
  const char* name;
  bool insidePCtrl;
  int left, top, width, height;
};

// Client coordinates of the form, or of pCtrl for its two buttons.
constexpr ExpectedPlace kPlaces[] = {
    {win32::kCbDrv, "cbDrv", false, 8, 8, 369, 21},
    {win32::kPCtrl, "pCtrl", false, 8, 64, 369, 49},
    {win32::kBbFlash, "bbFlash", true, 8, 8, 105, 30},
    {win32::kPanel1, "Panel1", false, 16, 72, 361, 40},
    {win32::kEUpdate, "eUpdate", false, 120, 40, 257, 21},
    {win32::kLabel2, "Label2", false, 8, 40, 103, 16},
    {win32::kProgressBar1, "ProgressBar1", false, 8, 128, 369, 18},
    {win32::kBtnExit, "btnExit", true, 248, 8, 100, 30},
    {win32::kStatusBar1, "StatusBar1", false, 0, 146, 384, 19},
};

// Walks the direct children of parent in z-order (first child, then each next sibling), the order
// dialog tabbing follows, and returns their control ids in that order.
std::vector<int> childIds(HWND parent) {
  std::vector<int> ids;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    ids.push_back(GetDlgCtrlID(child));
  }
  return ids;
}

// Checks everything about the form except its controls: caption, a 384 by 165 client area, a fixed
// single-size frame that stays on top, its place on the screen, and its owner.
void checkFrame(Checks& checks, const ProgramRun& run, HWND form) {
  checks.expectText(windowText(form), kFormCaption, "form caption");
  RECT client;
  GetClientRect(form, &client);
  checks.expectNumber(client.right, 384, "client width");
  checks.expectNumber(client.bottom, 165, "client height");

  const auto style = static_cast<DWORD>(GetWindowLongPtrA(form, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(form, GWL_EXSTYLE));
  checks.expect((style & WS_CAPTION) == WS_CAPTION, "form has a title bar");
  checks.expect((style & WS_SYSMENU) != 0, "form has its system menu");
  checks.expect((style & WS_MINIMIZEBOX) != 0, "form has a minimise box");
  checks.expect((style & WS_MAXIMIZEBOX) == 0, "form has no maximise box");
  checks.expect((style & WS_THICKFRAME) == 0, "form border is fixed");
  checks.expect((exStyle & WS_EX_TOPMOST) != 0, "form stays on top");

  RECT frame;
  GetWindowRect(form, &frame);
  // The centre comes from the whole window rectangle, frame included; integer halving can differ
  // by one, hence the tolerance below (for example a 1025-pixel-wide screen halves to 512).
  const int centreX = (frame.left + frame.right) / 2;
  const int centreY = (frame.top + frame.bottom) / 2;
  checks.expect(std::abs(centreX - GetSystemMetrics(SM_CXSCREEN) / 2) <= 1 &&
                    std::abs(centreY - GetSystemMetrics(SM_CYSCREEN) / 2) <= 1,
                "form centred on the screen");

  // The owner has to be the very window of the application class found in this run, and that
  // window has to stay hidden.
  HWND application = findWindowOf(run, win32::kApplicationClass);
  checks.expect(GetWindow(form, GW_OWNER) == application, "form owned by the application window");
  checks.expectText(windowText(application), kApplicationTitle, "application window title");
  checks.expect(!IsWindowVisible(application), "application window hidden");
}

void checkControls(Checks& checks, HWND form) {
  HWND pCtrl = controlOf(form, win32::kPCtrl);
  // A missing control only fails its own check; the loop goes on so every other control is still
  // measured.
  for (const ExpectedPlace& expected : kPlaces) {
    HWND control = controlOf(form, expected.id);
    const std::string name = expected.name;
    if (!checks.expect(control != nullptr, name + " exists")) continue;
    checks.expect(GetParent(control) == (expected.insidePCtrl ? pCtrl : form),
                  name + " has the right parent");
    // Places are taken relative to the expected parent, so bbFlash at 8,8 means inside pCtrl; the
    // width is right minus left, so a right edge at 113 gives 105.
    const RECT place = placeIn(control, expected.insidePCtrl ? pCtrl : form);
    checks.expectNumber(place.left, expected.left, name + " left");
    checks.expectNumber(place.top, expected.top, name + " top");
    checks.expectNumber(place.right - place.left, expected.width, name + " width");
    checks.expectNumber(place.bottom - place.top, expected.height, name + " height");
  }

  // Tab order runs through the children in this order; pCtrl lies over Panel1.
  const std::vector<int> formOrder = childIds(form);
  // Only the first five children have to match in order; Label2 and StatusBar1 may follow in any
  // order, and the size guard keeps std::equal from reading past a shorter list.
  const std::vector<int> tabOrder = {win32::kCbDrv, win32::kPCtrl, win32::kPanel1, win32::kEUpdate,
                                     win32::kProgressBar1};
  checks.expect(formOrder.size() >= tabOrder.size() &&
                    std::equal(tabOrder.begin(), tabOrder.end(), formOrder.begin()),
                "tab order of the form's controls");
  // pCtrl must hold exactly these two children, Update before Exit.
  checks.expect(childIds(pCtrl) == std::vector<int>{win32::kBbFlash, win32::kBtnExit},
                "tab order inside pCtrl");

  checks.expectText(windowText(controlOf(form, win32::kBbFlash)), "Update", "bbFlash caption");
  checks.expectText(windowText(controlOf(form, win32::kBtnExit)), "Exit", "btnExit caption");
  // The caption ends with a space, since eUpdate's version text sits to its right.
  checks.expectText(windowText(controlOf(form, win32::kLabel2)), "Update F/W to ",
                    "Label2 caption");
  checks.expectText(windowText(controlOf(form, win32::kEUpdate)), kPackageVersion,
                    "eUpdate shows the package version");
  checks.expect(IsWindowEnabled(controlOf(form, win32::kBbFlash)), "bbFlash enabled");
  checks.expect(IsWindowEnabled(controlOf(form, win32::kBtnExit)), "btnExit enabled");

  HWND edit = controlOf(form, win32::kEUpdate);
  const auto editStyle = static_cast<DWORD>(GetWindowLongPtrA(edit, GWL_STYLE));
  checks.expect((editStyle & ES_READONLY) != 0, "eUpdate read-only");
  // Tabbing skips the read-only version field.
  checks.expect((editStyle & WS_TABSTOP) == 0, "eUpdate not a tab stop");

  HWND list = controlOf(form, win32::kCbDrv);
  // CBS_DROPDOWNLIST sets both low style bits (CBS_SIMPLE is 1, CBS_DROPDOWN is 2), so the masked
  // value must equal it; a plain nonzero test would also accept the other two kinds.
  checks.expect((GetWindowLongPtrA(list, GWL_STYLE) & CBS_DROPDOWNLIST) == CBS_DROPDOWNLIST,
                "cbDrv is a drop-down list");
  const DriveListView drives = readDriveList(form);
  checks.expectNumber(drives.count, 1, "drives in cbDrv");
  // Only a prefix test: the entry must start with the drive's revision before the update and may
  // carry more text after it.
  checks.expect(drives.selectedText.rfind(kDriveBefore, 0) == 0,
                "cbDrv shows the simulated drive: " + drives.selectedText);
  checks.expectNumber(drives.selected, 0, "cbDrv selection");

  const ProgressView progress = readProgress(form);
  checks.expectNumber(progress.minimum, 0, "progress minimum");
  // Before any update the bar runs from 0 to 100 and stands at 0.
  checks.expectNumber(progress.maximum, 100, "progress maximum");
  checks.expectNumber(progress.position, 0, "progress position");
  checks.expect(SendMessageA(controlOf(form, win32::kStatusBar1), SB_ISSIMPLE, 0, 0) != 0,
                "status bar in simple-text mode");
}

}  // namespace

// Runs the program up to the offer with no arguments, checks its frame and controls, saves a
// picture only when a screenshot path was given, then closes it.
void windowLayout(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "window-layout");
  checks.expect(folder.putProgram() && folder.putSimulator() && folder.putScenario("drive.json"),
                "set up the folder");
  OfferedRun offered = startToOffer(checks, folder, "");
  if (offered.form == nullptr) return;

  checkFrame(checks, *offered.run, offered.form);
  checkControls(checks, offered.form);
  if (!paths.screenshot.empty()) {
    // The forced, immediate repaint of the form and all its children, plus a half-second pause,
    // comes before the picture is taken.
    RedrawWindow(offered.form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(500);
    checks.expect(saveWindowPicture(offered.form, paths.screenshot), "save the screenshot");
  }

  // The close box behaves like Exit.
  PostMessageA(offered.form, WM_SYSCOMMAND, SC_CLOSE, 0);
  // The exit code is compared only when the run ended and a code was read.
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 0, "exit code");
  }
}

}  // namespace romlift::e2e
