/*
 * Picks the simulator's scenario in a fixed order: a file named by an environment variable, then a
 * file in the current directory, then the built-in text. The search stops at the first source
 * present, even when that source then fails to load.
 */
#include "sim/dll/scenario_source.h"

#include <windows.h>

#include <vector>

namespace romlift::sim::dll {
namespace {

constexpr char kScenarioVariable[] = "ROMLIFT_SIM_SCENARIO";
constexpr char kScenarioFile[] = "simdrives.json";

std::optional<std::string> environmentValue(const char* name) {
  // Asked with no buffer, the call answers the size needed including the terminating zero; zero
  // means the variable is not set.
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<char> value(size);
  const DWORD length = GetEnvironmentVariableA(name, value.data(), size);
  // A length at or past the buffer size means the value grew between the two calls, and it is then
  // treated as absent.
  if (length == 0 || length >= size) return std::nullopt;
  return std::string(value.data(), length);
}

bool fileExists(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::optional<Scenario> chooseScenario(std::string& error) {
  if (auto named = environmentValue(kScenarioVariable)) return loadScenarioFile(*named, error);
  if (fileExists(kScenarioFile)) return loadScenarioFile(kScenarioFile, error);
  return parseScenario(builtinScenarioText(), error);
}

}  // namespace romlift::sim::dll
