// A trace of requests at the ASPI entry points: one JSON line per request, kept in memory and,
// when a file is named, appended to it as it happens. The simulator and the tracing
// trampolines write the same lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace romlift::layer {

// Standard CRC-32 (as zlib computes it) of data sent to a drive, as 8 hex digits.
std::string crc32Hex(std::span<const std::uint8_t> data);
// Upper-case hex digits, two per byte, no separator.
std::string toHex(const std::uint8_t* bytes, std::size_t count);

class TraceLog {
 public:
  // An empty path keeps the lines in memory only.
  explicit TraceLog(const std::string& path);
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;
  void append(const std::string& line);
  std::vector<std::string> lines() const;
  // Why the named file cannot take the trace (the lines are then kept in memory only); empty
  // when it can, or when no file was named.
  const std::string& fileProblem() const { return problem_; }
  // Why the file does not hold every line (a full disk): empty while it does. After the first
  // failed write no further line is written, so the file ends with whole lines.
  std::string writeProblem() const;

 private:
  mutable std::mutex mutex_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string problem_;
  std::string writeProblem_;
  std::uintmax_t goodSize_ = 0;  // the file's size up to the last whole line
  std::vector<std::string> lines_;
};

}  // namespace romlift::layer
