// The core names its files the Windows way ("c:\kv\bin\logs\cpeExitCode.txt",
// "<current directory>\Wnaspi32.dll"). The console maps such a text to a POSIX path: every
// backslash becomes a slash, and a leading drive "X:" becomes the relative folder "x", so the
// log directory of the exit-code file is "c/kv/bin/logs" below the current directory.
#pragma once

#include <string>

namespace romlift::posix {

std::string posixPath(const std::string& windowsPath);

}  // namespace romlift::posix
