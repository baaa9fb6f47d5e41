// The decoder's bit input: the stream is read most significant bit first, and bits past the
// end of the input read as zero.
//
// The bits are kept in a 64-bit buffer, filled eight bytes at a time, but the input counters
// move as if the stream were taken one byte at a time with 16 bits in view: bytesTaken() is
// the number of bytes such a reader would have loaded so far.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace romlift::package {

class BitInput {
 public:
  explicit BitInput(std::span<const std::uint8_t> input)
      : start_(input.data()), next_(input.data()), end_(input.data() + input.size()) {
    refill();
  }

  // Makes at least 56 bits available to peek() and drop().
  void refill() {
    if (bytesAhead() >= 8) {
      refillAhead();
      return;
    }
    while (count_ <= 56) {
      std::uint64_t byte = 0;
      if (next_ < end_) {
        byte = *next_++;
      } else {
        ++zeroBytes_;
      }
      buffer_ |= byte << (56 - count_);
      count_ += 8;
    }
  }

  // Input bytes not yet loaded into the buffer.
  std::size_t bytesAhead() const { return static_cast<std::size_t>(end_ - next_); }

  // refill() when at least 8 bytes are ahead; each call moves on by at most 7 of them.
  void refillAhead() {
    // Bits below count_ that this load repeats are the same stream bits, so OR keeps them.
    // It takes as many whole bytes as fit, which leaves 56 to 63 bits: count_ | 56.
    buffer_ |= loadBigEndian64(next_) >> count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }

  // The next n bits (n from 0 to 32), the first of them in the most significant position.
  std::uint32_t peek(unsigned n) const {
    return static_cast<std::uint32_t>((buffer_ >> 1) >> (63 - n));
  }

  // The whole buffer, for walks that look at single bits further on.
  std::uint64_t window() const { return buffer_; }

  // Drops n bits (at most what refill() made available).
  void drop(unsigned n) {
    buffer_ <<= n;
    count_ -= n;
  }

  // The next n bits (n from 0 to 16), then drops them.
  std::uint32_t getBits(unsigned n) {
    refill();
    const std::uint32_t bits = peek(n);
    drop(n);
    return bits;
  }

  // Whether the stream's bits were used past the end of the input: the stream ended early.
  bool overran() const {
    const std::uint64_t loadedBits =
        (std::uint64_t{static_cast<std::size_t>(next_ - start_)} + zeroBytes_) * 8;
    return loadedBits - count_ > std::uint64_t{static_cast<std::size_t>(end_ - start_)} * 8;
  }

  // Input bytes a byte-at-a-time reader with 16 bits in view would have loaded by now.
  std::size_t bytesTaken() const {
    const auto size = static_cast<std::size_t>(end_ - start_);
    const std::uint64_t loadedBits =
        (std::uint64_t{static_cast<std::size_t>(next_ - start_)} + zeroBytes_) * 8;
    const std::uint64_t consumedBits = loadedBits - count_;
    const std::uint64_t inView = (consumedBits + 16 + 7) / 8;
    return inView < size ? static_cast<std::size_t>(inView) : size;
  }

 private:
  static std::uint64_t loadBigEndian64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }

  const std::uint8_t* start_;
  const std::uint8_t* next_;
  const std::uint8_t* end_;
  std::uint64_t zeroBytes_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

}  // namespace romlift::package
