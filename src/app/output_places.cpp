#include "app/output_places.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/exit_report.h"

namespace romlift::app {

namespace fs = std::filesystem;

bool samePlace(const std::string& a, const std::string& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  const fs::path first = fs::weakly_canonical(fs::absolute(a, error), error);
  if (error) return a == b;
  const fs::path second = fs::weakly_canonical(fs::absolute(b, error), error);
  if (error) return a == b;
  return first == second;
}

std::optional<std::string> placesClash(const Switches& switches, const FrontEndFacts& facts) {
  std::vector<std::pair<std::string, std::string>> places;
  if (switches.reportPath && *switches.reportPath != kReportToOutput) {
    places.emplace_back("the report " + *switches.reportPath, *switches.reportPath);
  }
  if (facts.tracePath) places.emplace_back("the trace " + *facts.tracePath, *facts.tracePath);
  if (switches.reportToOutfile) places.emplace_back("\"outfile\"", kOutfileName);
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      if (samePlace(places[i].second, places[j].second)) {
        return places[i].first + " is the same file as " + places[j].first;
      }
    }
  }
  return std::nullopt;
}

}  // namespace romlift::app
