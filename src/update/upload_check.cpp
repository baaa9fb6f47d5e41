/*
 * Decides, before any drive is addressed, whether the package can be sent. uploadFault checks the
 * block layout by family, imageAreaFault checks the image area by package form, and
 * blankImageFault checks an image for firmware.
 */
#include "update/upload_check.h"

#include <cstdint>

#include "package/entry_check.h"
#include "package/image_check.h"
#include "package/layout.h"

namespace romlift::update {

namespace {

// Families that send whole blocks of uploadBlockSize from uploadStart on.
std::optional<Message> blockUploadFault(const package::ProcessValues& values) {
  if (values.uploadBlockSize == 0) return Message::uploadNoBlockSize;
  // Integer division drops a partial block. A length of 10000 with block size 4096 gives 2 blocks,
  // so end is uploadStart + 8192 and the last 1808 bytes are not counted.
  const std::uint64_t blocks = values.uploadLength / values.uploadBlockSize;
  if (blocks == 0) return Message::uploadNoWholeBlock;
  const std::uint64_t end = values.uploadStart + blocks * values.uploadBlockSize;
  if (end > package::kImageAreaSize) return Message::uploadPastImage;
  return std::nullopt;
}

}  // namespace

std::optional<Message> uploadFault(package::Family family, const package::ProcessValues& values) {
  switch (family) {
    case package::Family::A:
    case package::Family::C:
    case package::Family::E:
      return blockUploadFault(values);
    case package::Family::B:
      // The regions are fixed; only the block size comes from the package.
      return values.uploadBlockSize == 0 ? std::optional(Message::uploadNoBlockSize) : std::nullopt;
    case package::Family::D:  // fixed regions and block size
    case package::Family::none:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Message> imageAreaFault(package::Family family, package::PackageForm packageForm,
                                      std::span<const std::uint8_t> imageArea) {
  // A package that is not compressed has its image area checked for firmware here. A compressed
  // one is checked only for its form and entries, and its blank check comes after expansion.
  if (packageForm != package::PackageForm::compressed) return blankImageFault(imageArea);
  if (package::sendsImageAreaAsItStands(family)) return Message::compressedForRawFamily;
  if (!package::entriesExpandWhole(imageArea)) return Message::damagedEntry;
  return std::nullopt;
}

std::optional<Message> blankImageFault(std::span<const std::uint8_t> image) {
  return package::imageIsBlank(image) ? std::optional(Message::blankImage) : std::nullopt;
}

}  // namespace romlift::update
