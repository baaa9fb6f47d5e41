#include "platform/posix/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace romlift::posix {
namespace {

struct Access {
  int flags = 0;
  bool empty = false;
  std::string streamMode;  // for fdopen
};

// C stream modes of the Windows library ("wt", "rt+wt") reduced to what POSIX knows: the
// access letter, and "+" for reading and writing. Text and binary are the same here.
Access accessOf(std::string_view mode) {
  const char letter = mode.empty() ? 'r' : mode.front();
  const bool update = mode.find('+') != std::string_view::npos;
  Access access;
  access.streamMode = std::string(1, letter == 'w' || letter == 'a' ? letter : 'r');
  if (update) access.streamMode += '+';
  const int readWrite = update ? O_RDWR : (letter == 'r' ? O_RDONLY : O_WRONLY);
  access.flags = readWrite;
  if (letter == 'w') {
    access.flags |= O_CREAT;
    access.empty = true;
  } else if (letter == 'a') {
    access.flags |= O_CREAT | O_APPEND;
  }
  return access;
}

std::string systemReason(int error) {
  return std::generic_category().message(error);
}

constexpr const char* kNotARegularFile = "is not a regular file";

// The system's reason names what the open met (ELOOP for a link, ENXIO for a FIFO without a
// reader); what stands at the name says it more plainly.
std::string whyNotOpened(const std::string& path, int error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link; a report is never written through one";
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kNotARegularFile;
  }
  return systemReason(error);
}

}  // namespace

OpenedReport openReportFile(const std::string& path, std::string_view mode) {
  const Access access = accessOf(mode);
  // Non-blocking only for the open itself: a FIFO would otherwise wait for a reader.
  const int fd = ::open(path.c_str(), access.flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return {nullptr, whyNotOpened(path, errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {nullptr, kNotARegularFile};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      (access.empty && ::ftruncate(fd, 0) != 0)) {
    const int error = errno;
    ::close(fd);
    return {nullptr, systemReason(error)};
  }
  std::FILE* file = ::fdopen(fd, access.streamMode.c_str());
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    return {nullptr, systemReason(error)};
  }
  return {file, {}};
}

}  // namespace romlift::posix
