#include "platform/posix/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace romlift::posix {

namespace {

std::string lastError() {
  return std::strerror(errno);
}

bool writeAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<std::string> replaceWholeFile(const std::string& path, std::string_view contents) {
  if (path.empty() || path.back() == '/') return "names no file";
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (S_ISLNK(existing.st_mode)) return "is a link; a report is not written through one";
    if (S_ISDIR(existing.st_mode)) return "is a folder";
    // A rename over a device or a FIFO would put a plain file in its place (/dev/null).
    if (!S_ISREG(existing.st_mode)) return "is not a regular file";
  }

  // The temporary name lies in the target's folder, so the rename never crosses file systems;
  // it is short, so a name that is long already still takes it.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string temporary = folder + ".romlift-" + std::to_string(::getpid()) + ".tmp";
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return lastError();
  const bool written = writeAll(fd, contents) && ::fsync(fd) == 0;
  const std::string writeError = written ? std::string() : lastError();
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return writeError.empty() ? lastError() : writeError;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string renameError = lastError();
    ::unlink(temporary.c_str());
    return renameError;
  }
  return std::nullopt;
}

}  // namespace romlift::posix
