#include "platform/layer/trace_log.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/layer/output_place.h"

namespace romlift::layer {

std::string crc32Hex(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt per call; transfers are far smaller, but stay exact anyway.
  std::size_t done = 0;
  while (done < data.size()) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(data.size() - done, 1u << 30));
    crc = crc32(crc, data.data() + done, chunk);
    done += chunk;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  return text;
}

std::string toHex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

namespace {

// Opens the trace for appending without following a link at its name, and only as a regular
// file: a name planted by another user cannot lead the trace into a file of theirs or of root's.
std::FILE* openForAppending(const std::string& path) {
#if defined(_WIN32)
  return std::fopen(path.c_str(), "ab");
#else
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) ::close(fd);
  return file;
#endif
}

}  // namespace

TraceLog::TraceLog(const std::string& path) : path_(path) {
  if (path_.empty()) return;
  problem_ = layer::fileProblem(path_);
  if (!problem_.empty()) return;
  file_ = openForAppending(path_);
  if (file_ == nullptr) {
    problem_ = "cannot be opened for appending";
    return;
  }
  std::error_code error;
  goodSize_ = std::filesystem::file_size(path_, error);
  if (error) goodSize_ = 0;
}

TraceLog::~TraceLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void TraceLog::append(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
  if (file_ == nullptr || !writeProblem_.empty()) return;
  // A line is whole or the trace says where it stopped: nothing after a failed write is added.
  const std::string whole = line + '\n';
  if (std::fwrite(whole.data(), 1, whole.size(), file_) != whole.size() ||
      std::fflush(file_) != 0) {
    const int error = errno;
    // The part of the line that did get out is taken back; a reader sees whole lines only.
    std::error_code ignored;
    std::filesystem::resize_file(path_, goodSize_, ignored);
    writeProblem_ = "writing " + path_ + " failed after " + std::to_string(lines_.size() - 1) +
                    " whole lines of this run: " + std::strerror(error);
    return;
  }
  goodSize_ += whole.size();
}

std::string TraceLog::writeProblem() const {
  std::lock_guard lock(mutex_);
  return writeProblem_;
}

std::vector<std::string> TraceLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace romlift::layer
