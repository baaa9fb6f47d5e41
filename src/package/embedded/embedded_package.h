// The firmware package carried in the program's own initialised data: the image area followed
// by the configuration record. The bytes stand directly behind the 6-byte marker, so that a
// finished program can be given another package without rebuilding it.
#pragma once

#include <cstdint>
#include <span>

#include "package/layout.h"

namespace romlift::package {

// The image area and the record behind it (kPackageFileSize bytes). Writable: a run may
// change flashOptions in memory; nothing writes the program file back.
std::span<std::uint8_t, kPackageFileSize> embeddedPackage();

}  // namespace romlift::package
