// The native tests' table of file names, run again where Windows itself would read the names, and
// what the Windows program gives the comparison: names spelled in full, the files it runs from.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/windows_names.h"
#include "cases.h"
#include "check.h"
#include "platform/win32/loaded_files.h"
#include "platform/win32/win32_system.h"
#include "programs/windows/win32_window.h"
#include "windows_name_cases.h"

namespace romlift::win32::test {

namespace {

void sameNames(e2e::Checks& checks) {
  for (const romlift::test::WindowsNameCase& row : romlift::test::kWindowsNameCases) {
    const bool same = app::sameWindowsName(row.a, row.b, romlift::test::kNameCaseFolder);
    checks.expect(same == row.same, std::string(row.a) + " | " + std::string(row.b) +
                                        (row.same ? ": one file" : ": two files"));
  }
}

// A folder's short name and a file not there yet below it reach the folder's long name.
void longNames(e2e::Checks& checks) {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "romlift long folder name";
  CreateDirectoryA(folder.c_str(), nullptr);
  char shortFolder[MAX_PATH] = "";
  GetShortPathNameA(folder.c_str(), shortFolder, MAX_PATH);
  checks.expect(std::string(shortFolder).find('~') != std::string::npos,
                std::string("the folder has a short name: ") + shortFolder);
  const std::string given = std::string(shortFolder) + "\\report.json";
  checks.expect(app::sameWindowsName(win32::longPathName(given), folder + "\\report.json", ""),
                given + " spelled in full: " + win32::longPathName(given));
  RemoveDirectoryA(folder.c_str());
}

// The libraries the system and the window load for the program count among its files.
void loadedFiles(e2e::Checks& checks) {
  Win32System system;
  Win32Window window(GetModuleHandleA(nullptr));
  const std::vector<std::string> files = loadedModuleFiles();
  for (const char* library : {"winmm.dll", "comctl32.dll", "kernel32.dll"}) {
    const bool listed = std::any_of(files.begin(), files.end(), [library](const std::string& file) {
      const std::string key = app::windowsNameKey(file, "");
      return key.size() >= std::string(library).size() &&
             key.ends_with(std::string("\\") + library);
    });
    checks.expect(listed, std::string(library) + " is among the loaded files");
  }
}

}  // namespace

std::vector<Case> windowsNameCases() {
  return {{"windows-names", sameNames}, {"long-names", longNames}, {"loaded-files", loadedFiles}};
}

}  // namespace romlift::win32::test
