/*
 * Turns a C stream mode into the part of it that the Windows runtime accepts, so fopen never gets
 * a mode that would end the process.
 */
#include "platform/win32/stream_mode.h"

#include <string_view>

namespace romlift::win32 {

std::string acceptedStreamMode(const char* mode) {
  std::string accepted;
  if (mode == nullptr) return accepted;
  std::string_view text(mode);
  if (text.empty() || std::string_view("rwa").find(text.front()) == std::string_view::npos) {
    return accepted;
  }
  accepted += text.front();
  for (char c : text.substr(1)) {
    const bool modifier = c == '+' || c == 't' || c == 'b';
    // The first letter that is not a modifier, or that repeats one already taken, ends the prefix:
    // "r+b+" gives "r+b".
    if (!modifier || accepted.find(c) != std::string::npos) break;
    if ((c == 't' && accepted.find('b') != std::string::npos) ||
        (c == 'b' && accepted.find('t') != std::string::npos)) {
      break;
    }
    accepted += c;
  }
  return accepted;
}

}  // namespace romlift::win32
