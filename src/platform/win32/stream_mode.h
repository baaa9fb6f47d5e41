// C stream modes as the Windows C runtime takes them.
#pragma once

#include <string>

namespace romlift::win32 {

// The longest prefix of `mode` that the runtime accepts: "r", "w" or "a", then any of "+",
// "t" and "b" once each. The runtime ends the process on a mode it does not know (its invalid
// parameter check), so "rt+wt" is opened as "rt+". Empty when not even the first letter fits.
std::string acceptedStreamMode(const char* mode);

}  // namespace romlift::win32
