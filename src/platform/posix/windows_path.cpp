#include "platform/posix/windows_path.h"

#include <string_view>

namespace romlift::posix {
namespace {

bool isDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The backslash-separated parts of `rest` joined with slashes after `prefix`; empty when a part
// would step into "." or "..".
std::string joined(std::string prefix, std::string_view rest) {
  while (!rest.empty()) {
    const auto end = rest.find('\\');
    const std::string_view part = rest.substr(0, end);
    if (part == "." || part == "..") return {};
    if (!part.empty()) {
      prefix += '/';
      prefix += part;
    }
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return prefix;
}

}  // namespace

std::string posixPath(const std::string& windowsPath) {
  const std::string_view path = windowsPath;
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) {
    const char drive = static_cast<char>(path[0] | 0x20);
    return joined(std::string(1, drive), path.substr(2));
  }
  if (path.starts_with(".\\")) return joined(".", path.substr(2));
  return windowsPath;
}

}  // namespace romlift::posix
