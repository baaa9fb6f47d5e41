/*
 * Reads the package's fields straight from the two spans the constructor cuts from the fixed-size
 * byte block: the image area first, then the configuration record behind it. Multi-byte numbers go
 * through the big-endian readers, and text fields stop at the first NUL. Only setFlashOptions
 * writes, and only that one record byte.
 */
#include "package/package.h"

#include <algorithm>

#include "package/big_endian.h"

namespace romlift::package {
namespace {

std::string_view textField(std::span<const std::uint8_t> field) {
  // The view points into the package bytes, so it stays valid only as long as they do.
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return {reinterpret_cast<const char*>(field.data()),
          static_cast<std::size_t>(end - field.begin())};
}

}  // namespace

Package::Package(std::span<std::uint8_t, kPackageFileSize> bytes)
    : imageArea_(bytes.first<kImageAreaSize>()),
      packageInfo_(bytes.subspan<kImageAreaSize, kPackageInfoSize>()) {}

std::uint8_t Package::flashOptions() const {
  return packageInfo_[info::flashOptions];
}

void Package::setFlashOptions(std::uint8_t options) {
  packageInfo_[info::flashOptions] = options;
}

std::string_view Package::modelName() const {
  return textField(packageInfo_.subspan(info::modelName, info::modelNameSize));
}

std::string_view Package::firmwareVersion() const {
  return textField(firmwareVersionBytes());
}

std::span<const std::uint8_t, info::firmwareVersionSize> Package::firmwareVersionBytes() const {
  return packageInfo_.subspan<info::firmwareVersion, info::firmwareVersionSize>();
}

std::uint16_t Package::uploadStart() const {
  return readBe16(packageInfo_.subspan<info::uploadStart, 2>());
}

std::uint32_t Package::uploadLength() const {
  return readBe32(packageInfo_.subspan<info::uploadLength, 4>());
}

std::uint16_t Package::uploadBlockSize() const {
  return readBe16(packageInfo_.subspan<info::uploadBlockSize, 2>());
}

std::uint32_t Package::idBlockOffset() const {
  return readBe32(packageInfo_.subspan<info::idBlockOffset, 4>());
}

std::uint16_t Package::commandTimeout() const {
  return readBe16(packageInfo_.subspan<info::commandTimeout, 2>());
}

std::uint8_t Package::unattendedDefault() const {
  return packageInfo_[info::unattendedDefault];
}

std::uint8_t Package::exitLogDefault() const {
  return packageInfo_[info::exitLogDefault];
}

bool Package::beginsWithPackageTag() const {
  // The image area is far longer than the tag, so comparing tag-length bytes never runs past it.
  return std::equal(kPackageTag.begin(), kPackageTag.end(), imageArea_.begin());
}

PackageForm Package::detectPackageForm() const {
  return beginsWithPackageTag() ? PackageForm::compressed : PackageForm::start;
}

std::optional<IdTriple> Package::idBlock(std::uint32_t idBlockOffset) const {
  // Widened to 64 bits before adding 1018, so an offset near 2^32 cannot wrap back into the area;
  // tripleAt then rejects it.
  return tripleAt(imageArea_, std::uint64_t{idBlockOffset} + kIdBlockDelta);
}

ProcessValues readProcessValues(const Package& package) {
  return {package.commandTimeout(), package.uploadStart(), package.uploadLength(),
          package.uploadBlockSize(), package.idBlockOffset()};
}

}  // namespace romlift::package
