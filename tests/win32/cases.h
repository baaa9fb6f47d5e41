// The cases of the Windows-side unit tests, grouped by what they prove; test_main runs them.
#pragma once

#include <vector>

#include "check.h"

namespace romlift::win32::test {

struct Case {
  const char* name;
  void (*run)(e2e::Checks&);
};

std::vector<Case> cdromRouteCases();
std::vector<Case> layerWiringCases();
std::vector<Case> sessionCases();
std::vector<Case> windowsNameCases();

}  // namespace romlift::win32::test
