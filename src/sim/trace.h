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
  // False when a file was named but could not be opened.
  bool fileOpen() const { return path_.empty() || file_.is_open(); }

 private:
  mutable std::mutex mutex_;
  std::string path_;
  std::ofstream file_;
  std::vector<std::string> lines_;
};

}  // namespace romlift::sim
