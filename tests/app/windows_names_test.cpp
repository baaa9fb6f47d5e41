// Places compared as Windows compares names: the table both builds run, and the key's form.
#include "app/windows_names.h"

#include <gtest/gtest.h>

#include "windows_name_cases.h"

namespace romlift::test {
namespace {

TEST(WindowsNames, TellsWhetherTwoNamesReachOneFile) {
  for (const WindowsNameCase& row : kWindowsNameCases) {
    EXPECT_EQ(app::sameWindowsName(row.a, row.b, kNameCaseFolder), row.same)
        << row.a << " | " << row.b;
    EXPECT_EQ(app::sameWindowsName(row.b, row.a, kNameCaseFolder), row.same)
        << row.b << " | " << row.a;
  }
}

// The Windows program expands short names on a key and takes its key again: that must not move.
TEST(WindowsNames, AKeyIsItsOwnKey) {
  for (const WindowsNameCase& row : kWindowsNameCases) {
    for (std::string_view name : {row.a, row.b}) {
      const std::string key = app::windowsNameKey(name, kNameCaseFolder);
      EXPECT_EQ(app::windowsNameKey(key, "D:\\elsewhere"), key) << name;
    }
  }
  EXPECT_EQ(app::windowsNameKey("Logs\\Report.JSON. ", "C:\\Prog"), "c:\\prog\\logs\\report.json");
  EXPECT_EQ(app::windowsNameKey("com3.txt", "C:\\Prog"), "\\\\.\\com3");
}

}  // namespace
}  // namespace romlift::test
