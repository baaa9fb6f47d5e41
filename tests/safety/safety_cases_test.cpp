// The saved cases: each file of cases/ is a run that once broke a safety rule, or one a red team
// brought, written as the explorer writes them. Each must now break none, and where the file
// says what the run must do ("expect": its exit code, the firmware commands each drive takes),
// it does that too (its "report" entries name a place in the report by JSON pointer).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "explorer.h"

namespace romlift::safety {
namespace {

std::vector<std::filesystem::path> caseFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(ROMLIFT_SAFETY_CASES)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class SavedCase : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(SavedCase, BreaksNoRule) {
  std::ifstream in(GetParam());
  const nlohmann::json json = nlohmann::json::parse(in);
  const CaseResult result = runCase(caseFrom(json));
  EXPECT_TRUE(result.violations.empty()) << describe(result.violations);
  if (!json.contains("expect")) return;
  const nlohmann::json& expect = json["expect"];
  if (expect.contains("exitCode")) {
    EXPECT_EQ(result.exitCode, expect["exitCode"].get<int>());
  }
  const nlohmann::json places = expect.value("report", nlohmann::json::object());
  for (const auto& [pointer, value] : places.items()) {
    const nlohmann::json::json_pointer at(pointer);
    ASSERT_TRUE(result.report.contains(at)) << pointer;
    EXPECT_EQ(result.report.at(at), value) << pointer;
  }
  if (expect.contains("firmwareCommands")) {
    EXPECT_EQ(result.firmwareCommands, expect["firmwareCommands"].get<std::vector<std::size_t>>());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedCase, ::testing::ValuesIn(caseFiles()), [](const auto& param) {
  std::string name = param.param.stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

}  // namespace
}  // namespace romlift::safety
