/*
 * Holds trace lines in memory and, when a path is named, also appends each to that file; crc32Hex
 * renders a byte span's CRC-32 as eight lowercase hex digits.
 */
#include "sim/trace.h"

#include <zlib.h>

#include <cstdio>

#include "sim/output_place.h"

namespace romlift::sim {

std::string crc32Hex(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most a uInt per call; transfers are far smaller, but stay exact anyway.
  std::size_t done = 0;
  // Feeds zlib at most 1<<30 bytes per call; an empty span skips the loop and gives 00000000.
  while (done < data.size()) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(data.size() - done, 1u << 30));
    crc = crc32(crc, data.data() + done, chunk);
    done += chunk;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc & 0xFFFFFFFFul));
  return text;
}

Trace::Trace(const std::string& path) : path_(path) {
  // With no path, lines stay in memory only and no problem is reported.
  if (path_.empty()) return;
  problem_ = sim::fileProblem(path_);
  if (!problem_.empty()) return;
  file_.open(path_, std::ios::app | std::ios::binary);
  if (!file_.is_open()) problem_ = "cannot be opened for appending";
}

void Trace::append(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
  if (file_.is_open()) {
    file_ << line << '\n';
    file_.flush();
  }
}

std::vector<std::string> Trace::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace romlift::sim
