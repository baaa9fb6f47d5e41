// The configuration-record options that build and compress share, and the record they make.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pack/result.h"
#include "package/layout.h"

namespace CLI {
class App;
}

namespace romlift::pack {

using PackageRecord = std::array<std::uint8_t, package::kPackageInfoSize>;

// As typed on the command line; numbers are checked when the record is made. The defaults
// are the shipped package's values.
struct RecordOptions {
  std::string model;
  std::string version;
  std::string flashOptions = "0x04";
  std::string uploadStart = "0";
  std::string uploadLength = "0x1F0000";
  std::string blockSize = "0x8000";
  std::string idOffset = "0xA000";
  std::string timeout = "90";
  std::string unattended = "0";
  std::string exitLog = "0";
};

// The numbers of a made record, checked.
struct RecordNumbers {
  std::uint32_t flashOptions = 0;
  std::uint32_t uploadStart = 0;
  std::uint32_t uploadLength = 0;
  std::uint32_t blockSize = 0;
  std::uint32_t idOffset = 0;
  std::uint32_t timeout = 0;
  std::uint32_t unattended = 0;
  std::uint32_t exitLog = 0;
};

struct Record {
  PackageRecord bytes;
  RecordNumbers numbers;
};

void addRecordOptions(CLI::App& command, RecordOptions& options);

// Checks every value and lays out the 34-byte record. Refuses values that do not fit their
// field and an upload or identification block that would reach past the image area.
Result<Record> makeRecord(const RecordOptions& options);

// The refusal of an image (named `image`, `size` bytes) that ends before the upload the record
// asks for: the drive would be sent whatever lies past the image's end. Nothing when it fits.
std::optional<std::string> uploadPastImage(const RecordNumbers& numbers, const std::string& image,
                                           std::size_t size);

}  // namespace romlift::pack
