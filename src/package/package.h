// The firmware package carried by the program: the image area and its configuration record
// (PackageInfo). Readers for every record field, the form of the image area and the raw
// image's identification block. Nothing here reads outside the bytes it was given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "package/layout.h"
#include "package/triple.h"

namespace romlift::package {

// The form of a package: a raw image, or a compressed package of entries (it begins with
// packageTag).
enum class PackageForm : std::uint8_t { start = 1, compressed = 3 };

// A view over the package bytes: the image area (kImageAreaSize bytes) followed by the record
// (kPackageInfoSize bytes). The bytes belong to the run; only flashOptions is ever changed.
class Package {
 public:
  // A span of another size converts explicitly: std::span<std::uint8_t, kPackageFileSize>(s),
  // which requires s.size() == kPackageFileSize.
  explicit Package(std::span<std::uint8_t, kPackageFileSize> bytes);

  std::span<const std::uint8_t, kImageAreaSize> imageArea() const { return imageArea_; }
  std::span<const std::uint8_t, kPackageInfoSize> packageInfo() const { return packageInfo_; }

  // PackageInfo fields. Numbers are big-endian in the record.
  std::uint8_t flashOptions() const;
  void setFlashOptions(std::uint8_t options);  // in memory only, for the rest of the run
  // Text up to the first NUL of the 8-byte field (all 8 bytes when there is none).
  std::string_view modelName() const;
  // Text up to the first NUL of the 5-byte field; normally 4 characters such as "1.02".
  std::string_view firmwareVersion() const;
  // The 5 stored bytes of firmwareVersion, for comparing characters one by one.
  std::span<const std::uint8_t, info::firmwareVersionSize> firmwareVersionBytes() const;
  std::uint16_t uploadStart() const;
  std::uint32_t uploadLength() const;
  std::uint16_t uploadBlockSize() const;
  std::uint32_t idBlockOffset() const;
  std::uint16_t commandTimeout() const;  // seconds
  std::uint8_t unattendedDefault() const;
  std::uint8_t exitLogDefault() const;

  // True when the image area begins with packageTag: start-up then sets packageForm to
  // PackageForm::compressed.
  bool beginsWithPackageTag() const;
  // The package's form as start-up finds it.
  PackageForm detectPackageForm() const;

  // The raw image's idBlock: the six bytes at image offset idBlockOffset + 1018. Empty when
  // they would not lie wholly inside the image area (such a block is never a valid triple).
  std::optional<IdTriple> idBlock(std::uint32_t idBlockOffset) const;

 private:
  std::span<const std::uint8_t, kImageAreaSize> imageArea_;
  std::span<std::uint8_t, kPackageInfoSize> packageInfo_;
};

// The process values that start-up converts from the record, as unsigned 32-bit numbers.
// commandTimeout is taken before drive discovery, the others after it; the flash procedure may
// overwrite uploadLength and uploadBlockSize for a drive family.
struct ProcessValues {
  std::uint32_t commandTimeout = 0;
  std::uint32_t uploadStart = 0;
  std::uint32_t uploadLength = 0;
  std::uint32_t uploadBlockSize = 0;
  std::uint32_t idBlockOffset = 0;
};
ProcessValues readProcessValues(const Package& package);

}  // namespace romlift::package
