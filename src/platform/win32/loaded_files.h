// What the Windows program needs to compare its output places with the files it runs from: the
// current folder, names with their short parts spelled in full, and the files of the modules
// loaded now.
#pragma once

#include <string>
#include <vector>

namespace romlift::win32 {

std::string currentDirectory();

// `name` with its short parts (PROGRA~1) spelled in full as far as its folders exist; the rest
// as given.
std::string longPathName(const std::string& name);

// The program's file and every library loaded into it now.
std::vector<std::string> loadedModuleFiles();

}  // namespace romlift::win32
