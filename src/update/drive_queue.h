// The drives identification queued for the update, in the order it found them. The flash
// procedure takes them from the last queued to the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "drive/drive_table.h"

namespace romlift::update {

class DriveQueue {
 public:
  void add(std::uint8_t drive) {
    if (count_ < drives_.size()) drives_[count_++] = drive;
  }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::span<const std::uint8_t> drives() const { return std::span(drives_).first(count_); }
  // The drive queued last, out of the queue. The queue must not be empty.
  std::uint8_t takeLast() { return drives_[--count_]; }

 private:
  std::array<std::uint8_t, kDriveTableSize> drives_{};
  std::size_t count_ = 0;
};

}  // namespace romlift::update
