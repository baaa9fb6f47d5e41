/*
 * Records failed checks through fail and returns each check's result, so callers can skip checks
 * that depend on it. Mismatches read as "what: got X, expected Y", with text made readable by
 * visible.
 */
#include "check.h"

#include <cstdio>

namespace romlift::e2e {

bool Checks::expect(bool condition, std::string_view what) {
  if (!condition) fail(what);
  return condition;
}

bool Checks::expectText(std::string_view actual, std::string_view expected, std::string_view what) {
  if (actual == expected) return true;
  fail(std::string(what) + ": got \"" + visible(actual) + "\", expected \"" + visible(expected) +
       "\"");
  return false;
}

bool Checks::expectNumber(long long actual, long long expected, std::string_view what) {
  if (actual == expected) return true;
  fail(std::string(what) + ": got " + std::to_string(actual) + ", expected " +
       std::to_string(expected));
  return false;
}

// Escapes line breaks as \n and \r and other control bytes as \xNN (a tab shows as \x09). Bytes
// 0x20 and above pass unchanged.
std::string visible(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace romlift::e2e
