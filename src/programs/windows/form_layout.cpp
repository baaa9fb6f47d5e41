#include "programs/windows/form_layout.h"

#include <commctrl.h>

#include <array>

#include "seams/window.h"

namespace romlift::win32 {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;

// The drop-down list is given room for eight items below the closed list.
constexpr int kDropDownHeight = kDriveListClosedHeight + 8 * 13 + 2;

constexpr std::array<ControlLayout, 9> kLayout = {{
    {kCbDrv, WC_COMBOBOXA, "", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 8, 8, 369,
     kDropDownHeight, false, FontKind::regular11},
    // pCtrl is hidden until a drive is offered; it lies over Panel1.
    {kPCtrl, kPanelClass, "", WS_CHILD | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, 8, 64, 369, 49,
     false, FontKind::regular11},
    {kBbFlash, WC_BUTTONA, "Update", kChild | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 0, 8, 8,
     105, 30, true, FontKind::bold13},
    {kBtnExit, WC_BUTTONA, "Exit", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 248, 8, 100, 30, true,
     FontKind::bold13},
    {kPanel1, kPanelClass, kLoadedPanelText.data(), kChild, 0, 16, 72, 361, 40, false,
     FontKind::bold11},
    {kEUpdate, WC_EDITA, "", kChild | ES_READONLY | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 120, 40, 257,
     21, false, FontKind::bold11},
    {kProgressBar1, PROGRESS_CLASSA, "", kChild, 0, 8, 128, 369, 18, false, FontKind::regular11},
    {kLabel2, WC_STATICA, "Update F/W to ", kChild | SS_LEFT | SS_NOPREFIX, 0, 8, 40, 103, 16,
     false, FontKind::regular13},
    // Placed by hand rather than docked, so it keeps its given place and has no size grip.
    {kStatusBar1, STATUSCLASSNAMEA, "", kChild | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER,
     0, 0, 146, 384, 19, false, FontKind::regular11},
}};

}  // namespace

std::span<const ControlLayout> formLayout() {
  return kLayout;
}

}  // namespace romlift::win32
