// Collects a bit stream most significant bit first, as the decoder reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace romlift::encoder {

class BitWriter {
 public:
  // Appends the low `count` bits of `value`, highest first; `count` from 0 to 24.
  void put(std::uint32_t value, unsigned count) {
    if (count == 0) return;
    pending_ = (pending_ << count) | (value & ((1u << count) - 1u));
    pendingBits_ += count;
    bitCount_ += count;
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      bytes_.push_back(static_cast<std::uint8_t>(pending_ >> pendingBits_));
    }
    pending_ &= (1u << pendingBits_) - 1u;
  }

  std::size_t bitCount() const { return bitCount_; }

  // The bytes written, the last one padded with zero bits.
  std::vector<std::uint8_t> finish() {
    if (pendingBits_ > 0) put(0, 8 - pendingBits_);
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t pending_ = 0;
  unsigned pendingBits_ = 0;
  std::size_t bitCount_ = 0;
};

}  // namespace romlift::encoder
