#include "package/embedded/embedded_package.h"

// Defined in embedded_package.S: the first byte behind the marker.
extern "C" std::uint8_t romlift_embedded_package_area[];

namespace romlift::package {

std::span<std::uint8_t, kPackageFileSize> embeddedPackage() {
  return std::span<std::uint8_t, kPackageFileSize>{romlift_embedded_package_area, kPackageFileSize};
}

}  // namespace romlift::package
