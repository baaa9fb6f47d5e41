#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/linux_sg/sg_calls.h"

namespace romlift::linux_sg {

int SystemSgCalls::open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

void SystemSgCalls::close(int fd) {
  ::close(fd);
}

int SystemSgCalls::sgIo(int fd, sg_io_hdr_t& request) {
  // Never sent again after EINTR: the command may have reached the drive, and a firmware write
  // must not be repeated behind the program's back. The layer holds every signal meanwhile, so
  // none a mask can hold interrupts the wait (which the kernel would answer by sending the
  // command again).
  return ::ioctl(fd, SG_IO, &request) >= 0 ? 0 : -errno;
}

int SystemSgCalls::submit(int fd, const sg_io_hdr_t& request) {
  // The sg driver takes a request whole or not at all.
  const ssize_t written = ::write(fd, &request, sizeof request);
  if (written < 0) return -errno;
  return written == static_cast<ssize_t>(sizeof request) ? 0 : -EIO;
}

int SystemSgCalls::awaitAnswer(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd node{fd, POLLIN, 0};
    const int ready =
        ::poll(&node, 1, static_cast<int>(std::clamp<decltype(left)>(left, 0, timeoutMs)));
    if (ready < 0 && errno == EINTR) continue;  // the request is still in the kernel
    if (ready < 0) return -errno;
    if (ready == 0) return 0;
    if ((node.revents & POLLIN) != 0) return 1;
    return (node.revents & POLLHUP) != 0 ? -ENODEV : -EIO;
  }
}

int SystemSgCalls::receive(int fd, sg_io_hdr_t& answer) {
  const ssize_t got = ::read(fd, &answer, sizeof answer);
  if (got < 0) return -errno;
  return got == static_cast<ssize_t>(sizeof answer) ? 0 : -EIO;
}

std::vector<std::string> SystemSgCalls::listDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  return names;
}

std::optional<std::string> SystemSgCalls::readLink(const std::string& path) {
  char target[4096];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(length));
}

std::optional<std::string> SystemSgCalls::readText(const std::string& path, std::size_t limit) {
  // Plain open and read: these calls are the ones a preload library in the end-to-end tests
  // answers.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while (text.size() < limit &&
         (got = ::read(fd, chunk, std::min(sizeof chunk, limit - text.size()))) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (got < 0) return std::nullopt;
  return text;
}

int SystemSgCalls::writeText(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  const ssize_t written = ::write(fd, text.data(), text.size());
  const int error = written < 0 ? errno : written == static_cast<ssize_t>(text.size()) ? 0 : EIO;
  ::close(fd);
  return -error;
}

bool SystemSgCalls::mayWrite(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

}  // namespace romlift::linux_sg
