// Where the disc of a drive is mounted, from the kernel's mount table of this process
// (/proc/self/mountinfo): the mounts whose source is the drive's block device.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux_sg/sg_calls.h"

namespace romlift::linux_sg {

inline constexpr const char* kMountTable = "/proc/self/mountinfo";
// Far beyond any real machine's table; a longer one is not trusted to be whole.
inline constexpr std::size_t kMountTableLimit = 16 * 1024 * 1024;

struct MountLookup {
  bool readable = false;                  // the whole table was read
  std::optional<std::string> mountPoint;  // the first mount of the device, as the table names it
};

// The mount of the block device numbered `majorMinor` ("11:0") in `table` (mountinfo text).
std::optional<std::string> mountPointIn(const std::string& table, const std::string& majorMinor);

MountLookup findMount(SgCalls& calls, const std::string& majorMinor);

}  // namespace romlift::linux_sg
