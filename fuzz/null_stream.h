// An output stream that drops everything, for the decoder's texts during fuzzing.
#pragma once

#include <ostream>
#include <streambuf>

namespace romlift::fuzz {

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char_type*, std::streamsize n) override { return n; }
};

class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&buffer_) {}

 private:
  NullBuffer buffer_;
};

}  // namespace romlift::fuzz
