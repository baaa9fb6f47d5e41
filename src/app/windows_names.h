// File names as Windows compares them, so that two spellings of one file count as one: case,
// "/" and "\", "." and "..", trailing dots and blanks, the "\\?\" and "\\.\" forms, alternate
// data streams and the reserved device names. Pure: the caller gives the current folder and,
// where the system knows them, has the short names (PROGRA~1) spelled in full.
#pragma once

#include <string>
#include <string_view>

namespace romlift::app {

// The name's key: absolute, ASCII lower case, "\" between parts, without a stream, each part
// without its trailing dots and blanks; a device ("NUL", "com1.txt", "\\.\COM1") as "\\.\nul",
// "\\.\com1". `currentDirectory` (absolute) completes a relative or drive-relative name. Taking
// the key of a key gives the key again.
std::string windowsNameKey(std::string_view name, std::string_view currentDirectory);

// Whether Windows takes the two names for one file (or one device); a stream of a file counts as
// the file, since writing it changes the file.
bool sameWindowsName(std::string_view a, std::string_view b, std::string_view currentDirectory);

}  // namespace romlift::app
