/*
 * Decides whether the files a run would write collide with each other or, under Windows naming,
 * with files the run loads. placesClash gathers the labelled places, picks a comparison and
 * returns the first clash in words.
 */
#include "app/output_places.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/exit_report.h"
#include "app/windows_names.h"

namespace romlift::app {

namespace fs = std::filesystem;

bool samePlace(const std::string& a, const std::string& b) {
  std::error_code error;
  // This succeeds only where both names exist. Otherwise the names are compared as paths, so
  // "logs/../r.txt" and "r.txt" match before either file is written.
  if (fs::equivalent(a, b, error)) return true;
  const fs::path first = fs::weakly_canonical(fs::absolute(a, error), error);
  // Where a name cannot be made absolute or canonical, only identical spellings count as one
  // place.
  if (error) return a == b;
  const fs::path second = fs::weakly_canonical(fs::absolute(b, error), error);
  if (error) return a == b;
  return first == second;
}

namespace {

std::string windowsKey(const FrontEndFacts::WindowsPlaces& places, const std::string& name) {
  const std::string key = windowsNameKey(name, places.currentDirectory);
  // A device has no short name; a file's name is spelled in full and taken again.
  if (!places.longName || key.starts_with("\\\\.\\")) return key;
  return windowsNameKey(places.longName(key), places.currentDirectory);
}

}  // namespace

std::optional<std::string> placesClash(const Switches& switches, const FrontEndFacts& facts,
                                       const std::string& aspiLibrary) {
  std::vector<std::pair<std::string, std::string>> places;
  // A report sent to standard output is no file, so it takes part in no comparison.
  if (switches.reportPath && *switches.reportPath != kReportToOutput) {
    places.emplace_back("the report " + *switches.reportPath, *switches.reportPath);
  }
  if (facts.tracePath) places.emplace_back("the trace " + *facts.tracePath, *facts.tracePath);
  if (switches.reportToOutfile) places.emplace_back("\"outfile\"", kOutfileName);
  const auto same = [&facts](const std::string& a, const std::string& b) {
    if (!facts.windowsPlaces) return samePlace(a, b);
    return windowsKey(*facts.windowsPlaces, a) == windowsKey(*facts.windowsPlaces, b);
  };
  // Clashes with loaded files are sought before clashes between places, so a loaded file is the
  // one named when both occur.
  if (facts.windowsPlaces) {
    std::vector<std::string> loaded = facts.windowsPlaces->loadedFiles;
    if (!aspiLibrary.empty()) loaded.push_back(aspiLibrary);
    for (const auto& [what, place] : places) {
      for (const std::string& file : loaded) {
        if (same(place, file)) return what + " is a file this run loads (" + file + ")";
      }
    }
  }
  // Each pair is compared once, and the earlier of report, trace and "outfile" is named first.
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      if (same(places[i].second, places[j].second)) {
        return places[i].first + " is the same file as " + places[j].first;
      }
    }
  }
  return std::nullopt;
}

}  // namespace romlift::app
