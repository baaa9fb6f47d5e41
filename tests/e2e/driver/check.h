// Failures of one end-to-end case, collected so that a case reports everything it saw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace romlift::e2e {

class Checks {
 public:
  // Records a failure when `condition` is false; answers `condition`.
  bool expect(bool condition, std::string_view what);
  // Records a failure when the two texts differ, showing both.
  bool expectText(std::string_view actual, std::string_view expected, std::string_view what);
  bool expectNumber(long long actual, long long expected, std::string_view what);
  void fail(std::string_view what) { failures_.emplace_back(what); }

  bool passed() const { return failures_.empty(); }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::vector<std::string> failures_;
};

// Shows control characters, so that "\r\n" and a trailing blank can be seen in a message.
std::string visible(std::string_view text);

}  // namespace romlift::e2e
