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

// What an output may be, for the help text.
inline constexpr const char* kOutputRules =
    "Outputs are written to a temporary file beside them and renamed into place, so an output "
    "is either complete or untouched. An output is a new name or a regular file with no other "
    "hard link; a symbolic link, a second name of a file, a device, a FIFO and any input of the "
    "command are refused, never written through or replaced. A replaced file keeps its "
    "permissions, except set-user-id and set-group-id.";

// Writes the bytes to a temporary file beside `path` and renames it over `path`, following the
// rules of kOutputRules. `inputs` are the files the command read; an output that is one of them
// (by device and inode, whatever its name) is refused.
Status writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           const std::vector<std::filesystem::path>& inputs);

}  // namespace romlift::pack
