/*
 * Matches each command-line argument, ignoring case, against two fixed tables of switch names and
 * folds the known ones into a Switches record. knownSwitchName gives the name as matched: lower
 * case, and for a value switch the text up to and with "=". readSwitches dispatches on that name
 * and keeps the first unknown argument and the first repeated place switch.
 */
#include "app/switches.h"

#include <algorithm>
#include <array>
#include <set>

namespace romlift::app {

namespace {

// Each entry matches only as a whole argument; "/aspionly" is known here, yet readSwitches sets
// nothing for it.
constexpr std::array<std::string_view, 9> kPlainSwitches = {
    "/au", "/s", "/sm", "/lfo", "/norestart", "/check", "/aspionly", "/onbattery", "/?"};
// Each entry is stored with its "=", so comparing the lowered head of an argument is an exact
// string comparison.
constexpr std::array<std::string_view, 3> kValueSwitches = {"/report=", "/trace=", "/drive="};

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // Only ASCII A-Z is lowered, by arithmetic rather than through a locale.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return lower;
}

}  // namespace

std::optional<std::string> knownSwitchName(std::string_view arg) {
  const std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos) {
    const std::string lower = lowerCase(arg);
    if (std::find(kPlainSwitches.begin(), kPlainSwitches.end(), lower) != kPlainSwitches.end()) {
      return lower;
    }
    return std::nullopt;
  }
  // For "/Report=Out.json" only "/Report=" is lowered (equals + 1 keeps the "="), so the value
  // keeps its case.
  const std::string lower = lowerCase(arg.substr(0, equals + 1));
  // A value switch needs its value.
  if (equals + 1 < arg.size() &&
      std::find(kValueSwitches.begin(), kValueSwitches.end(), lower) != kValueSwitches.end()) {
    return lower;
  }
  return std::nullopt;
}

Switches readSwitches(const std::vector<std::string>& args, bool unattendedDefault) {
  Switches switches;
  switches.unattended = unattendedDefault;
  // Holds "/report=" and "/trace=" once each has been seen; "/trace=" sets no field but still
  // counts for a repeat.
  std::set<std::string> seenPlaces;
  // The program path is read like the rest, as it always was, but is never a mistake.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::optional<std::string> name = knownSwitchName(arg);
    if (!name) {
      // i > 0 passes over the program path; only the first unknown argument is kept.
      if (i > 0 && !switches.unknown) switches.unknown = arg;
    } else if (*name == "/au" || *name == "/s" || *name == "/sm") {
      switches.hideMainWindow = true;
      switches.unattended = true;
    } else if (*name == "/lfo") {
      switches.reportToOutfile = true;
    } else if (*name == "/norestart") {
      switches.noRestart = true;
    } else if (*name == "/check") {
      switches.check = true;
    } else if (*name == "/onbattery") {
      switches.onBattery = true;
    } else if (*name == "/?") {
      switches.help = true;
    } else if (*name == "/drive=") {
      // For "/drive=D: /drive=E:", repeated becomes "/drive=E:" and drive ends as "E:".
      if (switches.drive && !switches.repeated) switches.repeated = arg;
      // The lowered name is as long as the head it came from, so substr yields the value exactly
      // as given.
      switches.drive = arg.substr(name->size());
    } else if (*name == "/report=" || *name == "/trace=") {
      // insert reports false when the name is already in the set, which marks a repeat.
      if (!seenPlaces.insert(*name).second && !switches.repeated) switches.repeated = arg;
      if (*name == "/report=") switches.reportPath = arg.substr(name->size());
    }
  }
  return switches;
}

}  // namespace romlift::app
