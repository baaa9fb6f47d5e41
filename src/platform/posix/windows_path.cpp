#include "platform/posix/windows_path.h"

#include <algorithm>

namespace romlift::posix {

std::string posixPath(const std::string& windowsPath) {
  std::string path = windowsPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  const bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  if (!hasDrive) return path;
  const char drive =
      (path[0] >= 'A' && path[0] <= 'Z') ? static_cast<char>(path[0] - 'A' + 'a') : path[0];
  std::string rest = path.substr(2);
  if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  return rest.empty() ? std::string(1, drive) : std::string(1, drive) + "/" + rest;
}

}  // namespace romlift::posix
