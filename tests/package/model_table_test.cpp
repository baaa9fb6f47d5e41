// The model table: the families, the rules of each model, and the version numbers.
#include <gtest/gtest.h>

#include "package/model_table.h"

namespace romlift::test {
namespace {

using package::Family;

// Only exact names map to a family: the lowercase name, the one with a trailing space, the near
// miss "ZJX-963" and the empty name all give none. The three-digit version group and the safe-mode
// marker models are each checked with one member and one non-member.
TEST(Families, AreChosenByExactCaseSensitiveModelName) {
  const std::vector<std::pair<std::string, Family>> cases = {
      {"ZJX-962", Family::A},    {"YJX-96C", Family::A},     {"ZJX-960", Family::B},
      {"GJX-963", Family::B},    {"ZJX-96C", Family::C},     {"JJX-573", Family::D},
      {"JJX-575", Family::D},    {"JJQ-363", Family::E},     {"YJQ-963", Family::E},
      {"jjx-573", Family::none}, {"JJX-573 ", Family::none}, {"ZJX-963", Family::none},
      {"", Family::none}};
  for (const auto& [model, family] : cases) EXPECT_EQ(package::familyOf(model), family) << model;
  EXPECT_TRUE(package::inThreeDigitVersionGroup("JJQ-365"));
  EXPECT_FALSE(package::inThreeDigitVersionGroup("ZJX-96C"));
  EXPECT_TRUE(package::isSafeModeMarkerModel("ZJX-965"));
  EXPECT_FALSE(package::isSafeModeMarkerModel("ZJX-962"));
}

// The list mixes models of every family with names of no family, including a lowercase spelling,
// so each rule must be false wherever it does not belong.
TEST(Families, TheModelSpecificRulesBelongToTheirModelsAlone) {
  const std::vector<std::string> models = {"ZJX-962", "VJX-963", "VJQ-963", "ZJX-966", "YJX-96C",
                                           "ZJX-960", "VJX-965", "FJX-963", "GJX-963", "ZJX-96C",
                                           "JJX-573", "JJX-575", "JJQ-363", "JJQ-365", "YJQ-963",
                                           "ZJX-963", "ZJX-965", "jjq-363", "JJX-574"};
  for (const std::string& model : models) {
    const package::ModelRules rules = package::rulesOf(model);
    // The boot step and the refusal of lower identification values each hold for exactly one model
    // name.
    EXPECT_EQ(rules.bootStep, model == "JJQ-363") << model;
    EXPECT_EQ(rules.refusesLowerIdValues, model == "JJX-573") << model;
    // The three-digit version flag is not a per-model rule; it follows the family, so it is true
    // for all of families D and E and false elsewhere.
    EXPECT_EQ(rules.threeDigitVersion, rules.family == Family::D || rules.family == Family::E)
        << model;
  }
}

// A four-character revision whose characters 0, 2 and 3 are the hundreds, tens and units digits.
struct VersionCase {
  std::string revision;
  bool threeDigit;
  std::optional<std::uint16_t> number;
};

class VersionNumber : public ::testing::TestWithParam<VersionCase> {};

// Whole numbers: 3.00 is newer than 1.02 (once 300 modulo 256 = 44 made it older, and a drive
// was taken down unattended), and a revision without digits where they count is no number.
TEST_P(VersionNumber, CountsHundredsOnlyInTheThreeDigitGroupAsWholeNumbers) {
  const std::string& r = GetParam().revision;
  // Character 1 is never passed, so "2A55" still reads as 255.
  EXPECT_EQ(package::versionNumber(GetParam().threeDigit, r[0], r[2], r[3]), GetParam().number);
}

// Examples: "1.02" gives 102 in the three-digit group but 2 outside it, where the hundreds digit
// is dropped. "A.02" outside the group gives 2, since the hundreds digit is not read, but inside
// it gives none. A space or NUL where a counted digit stands gives none.
INSTANTIATE_TEST_SUITE_P(
    Revisions, VersionNumber,
    ::testing::Values(VersionCase{"1.02", true, 102}, VersionCase{"1.02", false, 2},
                      VersionCase{"3.00", true, 300}, VersionCase{"2.56", true, 256},
                      VersionCase{"1.12", false, 12}, VersionCase{"2A55", true, 255},
                      VersionCase{"9.99", true, 999}, VersionCase{"BOOT", true, std::nullopt},
                      VersionCase{"A.02", false, 2}, VersionCase{"A.02", true, std::nullopt},
                      VersionCase{"1. 2", false, std::nullopt},
                      VersionCase{std::string("1.0\0", 4), true, std::nullopt}));

}  // namespace
}  // namespace romlift::test
