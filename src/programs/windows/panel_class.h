// A panel: a raised bevel with its caption centred, and a container whose buttons report to
// the form.
#pragma once

#include <windows.h>

namespace romlift::win32 {

bool registerPanelClass(HINSTANCE instance);

}  // namespace romlift::win32
