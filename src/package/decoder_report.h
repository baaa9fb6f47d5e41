// What the decoder tells its caller while it expands an entry: one progress step per 4,096
// bytes produced, and the text of each problem it meets (a damaged code table, no memory). The
// decoder goes on either way; a damaged entry is caught by the image check afterwards.
#pragma once

#include <ostream>
#include <string_view>

namespace romlift::package {

class DecoderReport {
 public:
  virtual ~DecoderReport() = default;
  virtual void progress() = 0;
  virtual void problem(std::string_view text) = 0;
};

// Writes each problem's text to `problems` and a "." per progress step to `dots`.
class StreamReport final : public DecoderReport {
 public:
  StreamReport(std::ostream& problems, std::ostream& dots) : problems_(problems), dots_(dots) {}
  void progress() override { dots_ << '.'; }
  void problem(std::string_view text) override { problems_ << text; }

 private:
  std::ostream& problems_;
  std::ostream& dots_;
};

// Keeps nothing: for a caller that judges the expansion by its result alone.
class SilentReport final : public DecoderReport {
 public:
  void progress() override {}
  void problem(std::string_view) override {}
};

}  // namespace romlift::package
