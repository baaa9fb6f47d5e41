/*
 * findMount reads the mount table through SgCalls, and mountPointIn scans it line by line for a
 * device number, returning the first match's mount point with its octal escapes undone.
 */
#include "platform/linux_sg/mount_table.h"

#include <sstream>

namespace romlift::linux_sg {

namespace {

// mountinfo writes a blank, tab, newline and backslash in a path as \040, \011, \012, \134.
std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Exactly three octal digits must follow, with a first digit of at most 3, so the value stays
    // within 255. For example, "\040" gives 0*64 + 4*8 + 0 = 32, a blank. Any other backslash is
    // copied as it is.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> mountPointIn(const std::string& table, const std::string& majorMinor) {
  if (majorMinor.empty()) return std::nullopt;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    // mount ID, parent ID, major:minor, root, mount point, ...
    std::istringstream fields(line);
    std::string id, parent, number, root, point;
    // Lines with fewer than five fields are skipped.
    if (!(fields >> id >> parent >> number >> root >> point)) continue;
    if (number == majorMinor) return unescaped(point);
  }
  return std::nullopt;
}

MountLookup findMount(SgCalls& calls, const std::string& majorMinor) {
  MountLookup lookup;
  const auto table = calls.readText(kMountTable, kMountTableLimit);
  // A table that reaches the limit may have been cut short, so it counts as unreadable.
  if (!table || table->size() >= kMountTableLimit) return lookup;
  lookup.readable = true;
  lookup.mountPoint = mountPointIn(*table, majorMinor);
  return lookup;
}

}  // namespace romlift::linux_sg
