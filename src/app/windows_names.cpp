#include "app/windows_names.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace romlift::app {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower(c);
  return result;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // Only the text is lowered, so each prefix passed in must already be lower case, as "unc\\" is.
  return text.size() >= prefix.size() && lowered(text.substr(0, prefix.size())) == prefix;
}

bool isDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool hasDrive(std::string_view name) {
  return name.size() >= 2 && isDriveLetter(name[0]) && name[1] == ':';
}

// Windows drops a part's trailing dots and blanks ("report.json. " is "report.json").
std::string_view trimmedPart(std::string_view part) {
  // "report.json. " keeps "report.json"; a part made only of dots and blanks, such as "." or "..",
  // becomes empty.
  const std::size_t end = part.find_last_not_of(". ");
  return end == std::string_view::npos ? std::string_view{} : part.substr(0, end + 1);
}

// The names that reach a device in any folder and with any extension ("c:\logs\nul.txt").
bool isDeviceName(std::string_view part) {
  static constexpr std::array<std::string_view, 6> kPlain = {"con", "prn",    "aux",
                                                             "nul", "conin$", "conout$"};
  // The base is the text before the first dot, without trailing blanks: "COM1 .txt" gives "com1".
  std::string_view base = part.substr(0, part.find('.'));
  base = base.substr(0, base.find_last_not_of(' ') + 1);
  const std::string name = lowered(base);
  for (std::string_view plain : kPlain) {
    if (name == plain) return true;
  }
  // Only a digit from 1 to 9 in a four-character name counts, so "com0" and "com10" are not
  // devices.
  return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) &&
         name[3] >= '1' && name[3] <= '9';
}

// "\\?\C:\x" and "\??\C:\x" are "C:\x"; "\\?\UNC\server\share" is "\\server\share".
std::string withoutLiteralPrefix(std::string name) {
  if (!startsWith(name, "\\\\?\\") && !startsWith(name, "\\??\\")) return name;
  name.erase(0, 4);
  // "\\?\UNC\srv\sh" loses its first four characters, leaving "UNC\srv\sh", and becomes
  // "\\srv\sh".
  if (startsWith(name, "unc\\")) return "\\\\" + name.substr(4);
  return name;
}

std::vector<std::string_view> partsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Looping while start <= size also reads the last part; doubled backslashes give empty parts,
  // which are skipped.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The root ("c:", "\\server\share") and the rest of an absolute name; the root is empty when
// the name is not absolute.
std::pair<std::string, std::string_view> splitRoot(std::string_view name) {
  if (name.starts_with("\\\\")) {
    // "\\server" or "\\server\share" with nothing after it is all root; "\\Srv\Sh\a" splits into
    // "\\srv\sh" and "\a".
    const std::size_t server = name.find('\\', 2);
    if (server == std::string_view::npos) return {lowered(name), {}};
    const std::size_t share = name.find('\\', server + 1);
    if (share == std::string_view::npos) return {lowered(name), {}};
    return {lowered(name.substr(0, share)), name.substr(share)};
  }
  // "C:" alone and "C:x" are drive-relative, so they fall through with an empty root.
  if (hasDrive(name) && name.size() > 2 && name[2] == '\\') {
    return {lowered(name.substr(0, 2)), name.substr(2)};
  }
  return {{}, name};
}

std::string slashed(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    // The slashes are turned before any prefix test, so "//?/c:/x" is read as "\\?\c:\x".
    if (c == '/') c = '\\';
  }
  return result;
}

}  // namespace

std::string windowsNameKey(std::string_view given, std::string_view currentDirectory) {
  std::string name = withoutLiteralPrefix(slashed(given));
  // "\\.\COM1" keys as "\\.\com1"; "\\.\C:\x" continues as the file "C:\x".
  if (startsWith(name, kDevicePrefix)) {
    const std::string_view rest = std::string_view(name).substr(kDevicePrefix.size());
    // "\\.\C:\x" is a file; anything else there is a device by its own name.
    if (!hasDrive(rest)) return std::string(kDevicePrefix) + lowered(rest);
    name = std::string(rest);
  }

  const std::string current = withoutLiteralPrefix(slashed(currentDirectory));
  auto [root, rest] = splitRoot(name);
  std::string joined;
  if (root.empty()) {
    const auto [currentRoot, currentRest] = splitRoot(current);
    // "D:report.json. " with the current folder "C:\work" has root "d:" and keys as
    // "d:\report.json".
    if (hasDrive(name) && lowered(name.substr(0, 2)) != currentRoot) {
      // Relative to another drive's current folder, which only that drive knows: its root.
      root = lowered(name.substr(0, 2));
      joined = name.substr(2);
    } else if (hasDrive(name)) {
      // "C:x" with the current folder "C:\work" joins to "\work\x", giving the key "c:\work\x".
      joined = std::string(currentRest) + "\\" + name.substr(2);
    } else if (name.starts_with("\\")) {
      joined = name;
    } else {
      joined = std::string(currentRest) + "\\" + name;
    }
    // A name rooted with "\" takes the root of the current folder, which may be a share such as
    // "\\srv\sh".
    if (root.empty()) root = currentRoot;
    rest = joined;
  }

  std::vector<std::string> parts;
  for (std::string_view part : partsOf(rest)) {
    if (part == "..") {
      // A ".." above the root is dropped, so "C:\..\x" keys as "c:\x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // A stream ("romlift.exe:x", "report.json::$DATA") is part of its file.
    part = trimmedPart(part.substr(0, part.find(':')));
    // A part that is only a stream (":x") or only dots and blanks ends up empty here and is left
    // out.
    if (!part.empty()) parts.push_back(lowered(part));
  }
  // Only the last part is checked, so "c:\logs\nul.txt" keys as "\\.\nul".
  if (!parts.empty() && isDeviceName(parts.back())) {
    const std::string& device = parts.back();
    std::string_view base = std::string_view(device).substr(0, device.find('.'));
    return std::string(kDevicePrefix) + std::string(base.substr(0, base.find_last_not_of(' ') + 1));
  }
  std::string key = root;
  for (const std::string& part : parts) key += "\\" + part;
  // A root with no parts keys as "c:\" or "\\srv\sh\".
  if (parts.empty()) key += "\\";
  return key;
}

bool sameWindowsName(std::string_view a, std::string_view b, std::string_view currentDirectory) {
  return windowsNameKey(a, currentDirectory) == windowsNameKey(b, currentDirectory);
}

}  // namespace romlift::app
