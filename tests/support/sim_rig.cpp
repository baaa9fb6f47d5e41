/*
 * Builds the SimRig's simulator from scenario text and reads its trace back. Each trace line is
 * JSON text, parsed here so that tests can filter on its "req" field: "exec" for SCSI commands and
 * "delete_file" for deletions.
 */
#include "sim_rig.h"

#include <gtest/gtest.h>

#include <utility>

namespace romlift::test {

sim::Scenario scenarioFrom(std::string_view json) {
  std::string error;
  auto scenario = sim::parseScenario(json, error);
  if (!scenario) {
    ADD_FAILURE() << "scenario does not parse: " << error;
    // A scenario that does not parse still yields an empty one, so the rig can still be
    // constructed after the failure is reported.
    return sim::Scenario{};
  }
  return *scenario;
}

std::vector<std::string> tracedDeletions(const sim::Simulator& simulator) {
  std::vector<std::string> paths;
  for (const auto& text : simulator.traceLines()) {
    const auto line = nlohmann::json::parse(text);
    if (line["req"] == "delete_file") paths.push_back(line["path"].get<std::string>());
  }
  return paths;
}

SimRig::SimRig(std::string_view scenarioJson, sim::SimMachineOptions options)
    : system(host, scenarioFrom(scenarioJson), std::move(options)) {}

void SimRig::discover() {
  route.discover(drives);
}

std::vector<nlohmann::json> SimRig::trace() {
  std::vector<nlohmann::json> lines;
  for (const auto& line : simulator().traceLines()) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// Parses the whole trace on each call, so every result reflects all the commands issued so far.
std::vector<nlohmann::json> SimRig::execs() {
  std::vector<nlohmann::json> lines;
  for (auto& line : trace()) {
    if (line["req"] == "exec") lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> SimRig::cdbs() {
  std::vector<std::string> out;
  for (auto& line : execs()) out.push_back(line["cdb"].get<std::string>());
  return out;
}

}  // namespace romlift::test
