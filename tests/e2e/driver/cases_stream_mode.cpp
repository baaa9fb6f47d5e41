// The C stream modes romlift.exe hands to the Windows C runtime, which ends a program given a
// mode it does not know.
#include <string>

#include "cases.h"
#include "platform/win32/stream_mode.h"

namespace romlift::e2e {

void streamModes(const Paths&, Checks& checks) {
  struct ModeCase {
    const char* asked;
    const char* opened;
  };
  constexpr ModeCase kModes[] = {
      {"r", "r"},    {"w", "w"},    {"w+", "w+"},   {"wt", "wt"}, {"rt+wt", "rt+"}, {"rb+", "rb+"},
      {"r++", "r+"}, {"rbt", "rb"}, {"a+t", "a+t"}, {"x", ""},    {"", ""},         {"+r", ""},
  };
  for (const ModeCase& mode : kModes) {
    checks.expectText(win32::acceptedStreamMode(mode.asked), mode.opened,
                      std::string("mode \"") + mode.asked + "\"");
  }
  checks.expectText(win32::acceptedStreamMode(nullptr), "", "no mode");
}

}  // namespace romlift::e2e
