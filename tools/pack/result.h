// Failures are values: a command's helpers hand back either what they made or one line that
// says what went wrong, and the command prints that line and exits non-zero.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace romlift::pack {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  // Implicit, so that a function returns either what it made or an Error.
  Result(T value) : value_{std::move(value)} {}
  Result(Error error) : error_{std::move(error.message)} {}

  bool ok() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

// For steps that make nothing: empty when the step succeeded.
using Status = std::optional<Error>;

}  // namespace romlift::pack
