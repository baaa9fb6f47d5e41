// Where a package is found: a package file of its own (image area, then record), or the area
// behind the marker in a built program.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "pack/file_io.h"
#include "pack/result.h"

namespace romlift::pack {

// Offsets of the areas behind each marker that has a whole package's room after it.
std::vector<std::size_t> packagePlaces(std::span<const std::uint8_t> program);

struct ProgramFile {
  Bytes bytes;
  std::size_t packageOffset = 0;  // the first byte behind the one marker
};

// A built program with exactly one place where a package can stand.
Result<ProgramFile> loadProgram(const std::filesystem::path& path);

// A package file: exactly kPackageFileSize bytes.
Result<Bytes> loadPackageFile(const std::filesystem::path& path);

struct FoundPackage {
  Bytes bytes;                               // kPackageFileSize bytes
  std::optional<std::size_t> programOffset;  // where it stands when it came from a program
};

// A package file, or the package inside a built program; the package's bytes either way.
Result<FoundPackage> loadPackage(const std::filesystem::path& path);

}  // namespace romlift::pack
