// Names by which the Windows window's parts are found: window classes and control ids. The
// end-to-end tests find the same windows by them from another process.
#pragma once

#include "romlift/product.h"

namespace romlift::win32 {

// The hidden application window (owner of the form and of the message boxes) and the form.
inline constexpr char kApplicationClass[] = ROMLIFT_PRODUCT_NAME "Application";
inline constexpr char kFormClass[] = ROMLIFT_PRODUCT_NAME "Form";
inline constexpr char kPanelClass[] = ROMLIFT_PRODUCT_NAME "Panel";

// Control ids (GetDlgItem on the form, or on pCtrl for the two buttons).
enum ControlId : int {
  kCbDrv = 101,
  kPCtrl = 102,
  kBbFlash = 103,
  kPanel1 = 104,
  kEUpdate = 105,
  kLabel2 = 106,
  kProgressBar1 = 107,
  kBtnExit = 108,
  kStatusBar1 = 109,
};

}  // namespace romlift::win32
