#include "update/upload_check.h"

#include <cstdint>

#include "package/layout.h"

namespace romlift::update {

namespace {

// Families that send whole blocks of uploadBlockSize from uploadStart on.
std::optional<Message> blockUploadFault(const package::ProcessValues& values) {
  if (values.uploadBlockSize == 0) return Message::uploadNoBlockSize;
  const std::uint64_t blocks = values.uploadLength / values.uploadBlockSize;
  if (blocks == 0) return Message::uploadNoWholeBlock;
  const std::uint64_t end = values.uploadStart + blocks * values.uploadBlockSize;
  if (end > package::kImageAreaSize) return Message::uploadPastImage;
  return std::nullopt;
}

}  // namespace

std::optional<Message> uploadFault(Family family, const package::ProcessValues& values) {
  switch (family) {
    case Family::A:
    case Family::C:
    case Family::E:
      return blockUploadFault(values);
    case Family::B:
      // The regions are fixed; only the block size comes from the package.
      return values.uploadBlockSize == 0 ? std::optional(Message::uploadNoBlockSize) : std::nullopt;
    case Family::D:  // fixed regions and block size
    case Family::none:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace romlift::update
