#include "app/switches.h"

#include <algorithm>
#include <string_view>

namespace romlift::app {

namespace {

constexpr std::string_view kReportPrefix = "/report=";

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

Switches readSwitches(const std::vector<std::string>& args, bool unattendedDefault) {
  Switches switches;
  switches.unattended = unattendedDefault;
  for (const std::string& arg : args) {
    const std::string lower = lowerCase(arg);
    if (lower == "/au" || lower == "/s" || lower == "/sm") {
      switches.hideMainWindow = true;
      switches.unattended = true;
    } else if (lower == "/lfo") {
      switches.reportToOutfile = true;
    } else if (lower == "/norestart") {
      switches.noRestart = true;
    } else if (lower == "/check") {
      switches.check = true;
    } else if (lower.starts_with(kReportPrefix) && lower.size() > kReportPrefix.size()) {
      switches.reportPath = arg.substr(kReportPrefix.size());
    }
  }
  return switches;
}

}  // namespace romlift::app
