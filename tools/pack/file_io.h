// Whole-file reading and all-or-nothing writing: a command that fails never leaves a half-
// written output behind, and an existing file is replaced only by a complete new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "pack/result.h"

namespace romlift::pack {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file; refuses one larger than maxSize bytes.
Result<Bytes> readFile(const std::filesystem::path& path, std::size_t maxSize);

// Writes the bytes to a temporary file beside `path` and renames it over `path`. An existing
// file keeps its permissions.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace romlift::pack
