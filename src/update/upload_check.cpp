#include "update/upload_check.h"

#include <cstdint>

#include "package/layout.h"

namespace romlift::update {

namespace {

constexpr std::string_view kNoBlockSize =
    "The firmware package cannot be used: its upload block size is 0.\nPlease contact your "
    "vendor!";
constexpr std::string_view kNoWholeBlock =
    "The firmware package cannot be used: its upload holds no whole block.\nPlease contact "
    "your vendor!";
constexpr std::string_view kPastImage =
    "The firmware package cannot be used: its upload reaches past the image area.\nPlease "
    "contact your vendor!";

// Families that send whole blocks of uploadBlockSize from uploadStart on.
std::optional<std::string_view> blockUploadFault(const package::ProcessValues& values) {
  if (values.uploadBlockSize == 0) return kNoBlockSize;
  const std::uint64_t blocks = values.uploadLength / values.uploadBlockSize;
  if (blocks == 0) return kNoWholeBlock;
  const std::uint64_t end = values.uploadStart + blocks * values.uploadBlockSize;
  if (end > package::kImageAreaSize) return kPastImage;
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> uploadFault(Family family, const package::ProcessValues& values) {
  switch (family) {
    case Family::A:
    case Family::C:
    case Family::E:
      return blockUploadFault(values);
    case Family::B:
      // The regions are fixed; only the block size comes from the package.
      return values.uploadBlockSize == 0 ? std::optional(kNoBlockSize) : std::nullopt;
    case Family::D:  // fixed regions and block size
    case Family::none:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace romlift::update
