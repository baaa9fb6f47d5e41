// The simulator's trace: one JSON line per request that reached the entry points, kept in
// memory and, when the scenario names a file, appended to it as it happens.
#pragma once

#include <cstdint>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace romlift::sim {

// Standard CRC-32 (as zlib computes it) of data sent to a drive, as 8 hex digits.
std::string crc32Hex(std::span<const std::uint8_t> data);

class Trace {
 public:
  // An empty path keeps the lines in memory only.
  explicit Trace(const std::string& path);
  void append(const std::string& line);
  std::vector<std::string> lines() const;
  // Why the named file cannot take the trace (the lines are then kept in memory only); empty
  // when it can, or when no file was named.
  const std::string& fileProblem() const { return problem_; }

 private:
  mutable std::mutex mutex_;
  std::string path_;
  std::ofstream file_;
  std::string problem_;
  std::vector<std::string> lines_;
};

}  // namespace romlift::sim
