// What the program says about itself: its name and version, and the package it carries, as
// "--version" and the help show them; and the Windows program's switches for "/?".
#pragma once

#include <string>

#include "package/package.h"

namespace romlift::app {

// "firmware package: model JJX-573, version 1.02, compressed", read from the package's record.
std::string packageSummary(const package::Package& package);

// "Romlift 8.61-Q" and, on the next line, the package summary; each line ends with "\n".
std::string versionText(const package::Package& package);

// The Windows program's switches and exit codes, for "/?" and the box of an unknown switch.
extern const char* const kWindowsUsage;

}  // namespace romlift::app
