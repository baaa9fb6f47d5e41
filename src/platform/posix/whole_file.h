// A file written whole: under a temporary name in the same folder, then renamed over the
// target, so a reader sees the old file or the new one and never half of one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace romlift::posix {

// Why nothing was written, or none. A link at `path` is refused: renaming over it would leave
// whatever it points to as it was while the caller believes the report is there.
std::optional<std::string> replaceWholeFile(const std::string& path, std::string_view contents);

}  // namespace romlift::posix
