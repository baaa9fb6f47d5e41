/*
 * Reads the route switches from the command line and picks the drive route from them and the
 * Windows version. A later "/trace=" argument overrides an earlier one, and "/aspionly" always
 * forces the library alone.
 */
#include "platform/win32/layer_switches.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/layer/layer_switches.h"

namespace romlift::win32 {

namespace {

constexpr std::string_view kTrace = "/trace=";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length check comes first, so std::equal never reads past the end of a shorter argument.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

LayerSwitches readLayerSwitches(const std::vector<std::string>& args) {
  LayerSwitches switches;
  // Starts at 1 so the program path is never taken for a switch.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (layer::isAspiOnlySwitch(arg)) {
      switches.aspiOnly = true;
    } else if (arg.size() > kTrace.size() && startsWithNoCase(arg, kTrace)) {
      switches.traceFile = arg.substr(kTrace.size());
    }
  }
  return switches;
}

layer::LayerChoice layerChoice(const OsVersion& version, const LayerSwitches& switches) {
  // Windows 2000 (NT, major 5) and later qualify; NT 4.0 and the non-NT line do not.
  const bool ntFrom5 = version.platformId == kPlatformWin32Nt && version.major >= 5;
  return ntFrom5 && !switches.aspiOnly ? layer::LayerChoice::libraryThenBuiltIn
                                       : layer::LayerChoice::libraryOnly;
}

}  // namespace romlift::win32
