// The core names its files the Windows way ("c:\kv\bin\logs\cpeExitCode.txt",
// ".\Wnaspi32.dll", "outfile"). The console maps only the Windows-shaped ones to POSIX paths:
//   - "X:" and "X:\a\b" become the relative folder "x" and "x/a/b" below the current directory;
//   - ".\name" becomes "./name";
//   - everything else is a POSIX name and is taken as it stands, backslashes included.
// A Windows-shaped path with a "." or ".." part maps to no path at all (empty), so no text can
// climb out of the folder it names.
#pragma once

#include <string>

namespace romlift::posix {

std::string posixPath(const std::string& windowsPath);

}  // namespace romlift::posix
