// Where the program's libraries come from. It runs as administrator from a folder anyone may
// have put files beside: nothing is taken from there but the ASPI library, by its full path.
#pragma once

#include <windows.h>

namespace romlift::win32 {

// Called first in WinMain: later loads search the system folder only (where Windows offers the
// call: 8, and 7 or Vista with its update), and never the current folder.
void loadLibrariesFromSystemOnly();

// A library of the system folder (or the version the program's manifest names, for the common
// controls), never one beside the program; null when it is not there.
HMODULE loadSystemLibrary(const char* name);

}  // namespace romlift::win32
