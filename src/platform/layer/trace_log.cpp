#include "platform/layer/trace_log.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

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

TraceLog::TraceLog(const std::string& path) : path_(path) {
  if (path_.empty()) return;
  problem_ = layer::fileProblem(path_);
  if (!problem_.empty()) return;
  file_.open(path_, std::ios::app | std::ios::binary);
  if (!file_.is_open()) problem_ = "cannot be opened for appending";
}

void TraceLog::append(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
  if (file_.is_open()) {
    file_ << line << '\n';
    file_.flush();
  }
}

std::vector<std::string> TraceLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace romlift::layer
