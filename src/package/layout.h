// Stored layout of the firmware package: the image area, the configuration record behind it
// and the header of a compressed-package entry. Numbers wider than a byte are big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace romlift::package {

inline constexpr std::size_t kImageAreaSize = 2'097'152;
inline constexpr std::size_t kPackageInfoSize = 34;
// A package file, and the area behind the marker of a built program: image area, then record.
inline constexpr std::size_t kPackageFileSize = kImageAreaSize + kPackageInfoSize;
// The marker in front of the area is 6 characters; the program itself never reads it.
inline constexpr std::size_t kMarkerSize = 6;

// PackageInfo field offsets.
namespace info {
inline constexpr std::size_t reserved0 = 0;
inline constexpr std::size_t flashOptions = 1;
inline constexpr std::size_t reserved2 = 2;
inline constexpr std::size_t modelName = 4;  // 8 bytes, NUL-terminated, at most 7 characters
inline constexpr std::size_t modelNameSize = 8;
inline constexpr std::size_t firmwareVersion = 12;  // 5 bytes: 4 characters and a NUL
inline constexpr std::size_t firmwareVersionSize = 5;
inline constexpr std::size_t uploadStart = 17;      // 2 bytes
inline constexpr std::size_t uploadLength = 19;     // 4 bytes
inline constexpr std::size_t uploadBlockSize = 23;  // 2 bytes
inline constexpr std::size_t idBlockOffset = 25;    // 4 bytes
inline constexpr std::size_t reserved29 = 29;
inline constexpr std::size_t commandTimeout = 30;  // 2 bytes, seconds
inline constexpr std::size_t unattendedDefault = 32;
inline constexpr std::size_t exitLogDefault = 33;
}  // namespace info

// The raw image's identification block: the last six of the 1,024 bytes at idBlockOffset.
inline constexpr std::size_t kIdBlockDelta = 1018;
inline constexpr std::size_t kTripleSize = 6;

// A compressed package begins with this tag (three letters, blank, six characters, blank,
// "QZ", blank).
inline constexpr std::size_t kPackageTagSize = 14;
inline constexpr std::array<std::uint8_t, kPackageTagSize> kPackageTag = {
    'K', 'T', 'V', ' ', 'Z', 'J', 'X', '9', '6', '2', ' ', 'Q', 'Z', ' '};

// Compressed-package entry header.
namespace entry {
inline constexpr std::size_t tag = 0;        // 14 bytes
inline constexpr std::size_t id = 14;        // 6 bytes: (value, complement) x 3
inline constexpr std::size_t origSize = 20;  // 4 bytes
inline constexpr std::size_t compSize = 26;  // 4 bytes
inline constexpr std::size_t name = 32;      // 16 bytes, each stored as its one's complement
inline constexpr std::size_t nameSize = 16;
inline constexpr std::size_t headerSize = 48;
// The one's complement of the path separator "\" as it stands in a stored name.
inline constexpr std::uint8_t kStoredBackslash = 0xA3;
}  // namespace entry

// The 16-bit check of an expanded image: big-endian words at the even offsets 0 to 19FFFAh
// sum to 0 modulo 65,536; the word at 19FFFAh balances the sum.
inline constexpr std::size_t kChecksumWordOffset = 0x19FFFA;

}  // namespace romlift::package
