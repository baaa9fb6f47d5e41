// Runs the Windows-side unit tests under Wine (no GoogleTest is built for MinGW here): prints
// each case's result and every failure, and ends with a non-zero code when one case fails.
// Arguments, when given, name the cases to run.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"

int main(int argc, char** argv) {
  using romlift::win32::test::Case;
  const std::vector<std::string> only(argv + 1, argv + argc);
  std::vector<Case> cases = romlift::win32::test::cdromRouteCases();
  for (const auto& more :
       {romlift::win32::test::layerWiringCases(), romlift::win32::test::sessionCases(),
        romlift::win32::test::windowsNameCases()}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  int failed = 0;
  for (const Case& c : cases) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    romlift::e2e::Checks checks;
    c.run(checks);
    std::printf("%s %s\n", checks.passed() ? "PASS" : "FAIL", c.name);
    for (const std::string& failure : checks.failures()) std::printf("  %s\n", failure.c_str());
    if (!checks.passed()) ++failed;
  }
  return failed == 0 ? 0 : 1;
}
