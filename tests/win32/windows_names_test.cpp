// The native tests' table of file names, run again where Windows itself would read the names.
#include <string>
#include <vector>

#include "app/windows_names.h"
#include "cases.h"
#include "check.h"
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

}  // namespace

std::vector<Case> windowsNameCases() {
  return {{"windows-names", sameNames}};
}

}  // namespace romlift::win32::test
