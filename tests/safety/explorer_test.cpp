// The explorer on a fixed set of seeds, as CI runs it: no case breaks a rule. A case that does
// is shrunk and written beside the test's build folder, ready to become a case file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "explorer.h"

namespace romlift::safety {
namespace {

// Enough seeds to meet every kind of drive, answer, fault and package many times over, within
// a few minutes on a loaded machine; the long campaign is scripts/explore.sh.
constexpr std::uint64_t kFixedSeeds = 600;

TEST(Explorer, FixedSeedsBreakNoRule) {
  for (std::uint64_t seed = 1; seed <= kFixedSeeds; ++seed) {
    const Case c = generateCase(seed);
    const CaseResult result = runCase(c);
    if (result.violations.empty()) continue;
    const Case small = shrink(c);
    const auto found = runCase(small).violations;
    const auto file = saveCase(small, found, "safety-findings");
    ADD_FAILURE() << "seed " << seed << " breaks a rule; shrunk to " << file.string() << ":\n"
                  << describe(found);
  }
}

TEST(Explorer, TheSameSeedGivesTheSameCaseAndRun) {
  for (const std::uint64_t seed : {7u, 4242u}) {
    const Case c = generateCase(seed);
    EXPECT_EQ(toJson(c), toJson(generateCase(seed)));
    EXPECT_EQ(toJson(caseFrom(toJson(c))), toJson(c));
    const CaseResult first = runCase(c);
    const CaseResult again = runCase(c);
    EXPECT_EQ(first.exitCode, again.exitCode);
    EXPECT_EQ(first.firmwareCommands, again.firmwareCommands);
  }
}

}  // namespace
}  // namespace romlift::safety
