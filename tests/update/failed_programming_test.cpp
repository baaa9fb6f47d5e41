// What the drive refuses during a vendor upload, and the verification after a PROGRAM FLASH
// that failed: the drive may have programmed the firmware anyway, which its revision tells.
#include <gtest/gtest.h>

#include <algorithm>

#include "vendor_rig.h"

namespace romlift::test {
namespace {

constexpr const char* kError911 = "Error 911!\nPlease contact your vendor!";
constexpr const char* kError972 = "Error 972!!!\nPlease contact your vendor immediately!";
constexpr const char* kError979 = "Error 979!!!\nPlease contact your vendor immediately!";
constexpr const char* kError981 = "Error 981!!!\nPlease contact your vendor immediately!";
constexpr const char* kSameVersionText =
    "The FW is the same as previous one. Do you want to continue?";
constexpr const char* kVerifyInquiry = "120000006000000000000000";

std::size_t lastProgramFlash(const std::vector<nlohmann::json>& execs) {
  std::size_t last = execs.size();
  for (std::size_t i = 0; i < execs.size(); ++i) {
    if (execs[i]["cdb"].get<std::string>().starts_with("F30F80")) last = i;
  }
  return last;
}

struct RefusalCase {
  const char* name;
  const char* model;
  const char* faultCdb;
  int nth;
  const char* text;
  std::int32_t exitCode;
  bool windowClosed;
  std::size_t trailLength;  // UPLOAD BLOCKs and PROGRAM FLASHes sent, the refused one included
  const char* lastCommand;  // the prefix of the last command the drive saw
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, EndsTheRunWithItsMessageAndExitCodeAndSendsNothingMore) {
  const RefusalCase& c = GetParam();
  // The drive keeps its old revision whatever it programs.
  const nlohmann::json drive =
      vendorDrive(0, {{"revisionAfterFlash", "1.01"}, {"faults", refusal(c.faultCdb, c.nth)}});
  RunRig rig(scenarioWith({drive}), vendorPackage(c.model));
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox(c.text, std::nullopt, kMbOk);
  rig.identify();
  rig.window.userClicksUpdate();

  EXPECT_EQ(rig.run.shell.exitCode(), c.exitCode);
  EXPECT_TRUE(rig.run.shell.runEnded());
  EXPECT_TRUE(rig.window.closeBox);
  EXPECT_EQ(rig.window.closed, c.windowClosed);
  EXPECT_EQ(uploadTrail(rig).size(), c.trailLength);
  EXPECT_TRUE(rig.cdbs().back().starts_with(c.lastCommand)) << rig.cdbs().back();
  EXPECT_EQ(rig.system.libraryFrees, 1);
}

INSTANTIATE_TEST_SUITE_P(
    FamiliesAToC, Refusal,
    ::testing::Values(
        RefusalCase{"A_block", "ZJX-962", "F30F82", 5, kError911, 999, false, 5, "F30F82"},
        RefusalCase{"B_regionBlock", "ZJX-960", "F30F82", 3, kError911, 999, false, 3, "F30F82"},
        RefusalCase{"B_mainBlock", "ZJX-960", "F30F82", 10, kError911, 999, false, 11, "F30F82"},
        RefusalCase{"C_lastBlock", "ZJX-96C", "F30F82", 62, kError911, 999, false, 62, "F30F82"},
        RefusalCase{"B_regionProgramming", "ZJX-960", "F30F80", 1, kError972, 5, false, 9,
                    "F30F800C"},
        RefusalCase{"A_programmingNotVerified", "ZJX-962", "F30F80", 1, kError979, 259, true, 63,
                    kVerifyInquiry},
        RefusalCase{"B_programmingNotVerified", "ZJX-960", "F30F80", 2, kError981, 259, true, 62,
                    kVerifyInquiry},
        RefusalCase{"C_programmingNotVerified", "ZJX-96C", "F30F80", 1, kError981, 259, true, 63,
                    kVerifyInquiry}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct VerifiedCase {
  const char* name;
  const char* model;
  int failingProgram;     // which PROGRAM FLASH fails
  long messageHandlings;  // window messages handled during the 3-second wait
};

class Verified : public ::testing::TestWithParam<VerifiedCase> {};

// The drive already runs the package's version: after the failed PROGRAM FLASH it still
// reports it, so the drive counts as updated and its completion follows without a message.
TEST_P(Verified, FailedProgrammingLeadsToTheCompletionWhenTheRevisionIsTheNewOne) {
  const VerifiedCase& c = GetParam();
  const nlohmann::json drive =
      vendorDrive(0, {{"revision", "1.02"}, {"faults", refusal("F30F80", c.failingProgram)}});
  RunRig rig(scenarioWith({drive}), vendorPackage(c.model));
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox(kSameVersionText, "Romlift", kMbYesNo | kMbIconInformation, kIdYes);
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  rig.window.userClicksUpdate();

  EXPECT_EQ(rig.run.shell.exitCode(), 0);
  EXPECT_FALSE(rig.window.closed);

  // The INQUIRY after the failed programming still runs the long way; the completion's
  // commands after it do not.
  const auto& calls = rig.window.calls();
  const auto inquiry = std::find(calls.rbegin(), calls.rend(), "setStatusText(Update...)");
  const auto programEnd = std::find(inquiry, calls.rend(), "setStatusText(Reload)");
  ASSERT_NE(programEnd, calls.rend());
  EXPECT_EQ(std::count(inquiry, programEnd, "processMessages()"), c.messageHandlings);

  // The INQUIRY comes 3 seconds after the refusal, which took the drive no time.
  const auto execs = rig.execs();
  const std::size_t program = lastProgramFlash(execs);
  ASSERT_LT(program + 1, execs.size());
  EXPECT_EQ(execs[program + 1]["cdb"], kVerifyInquiry);
  const auto t = [&execs](std::size_t i) { return execs[i]["t"].get<std::uint64_t>(); };
  EXPECT_EQ(t(program + 1) - t(program), 3000u);
}

INSTANTIATE_TEST_SUITE_P(FamiliesAToC, Verified,
                         ::testing::Values(VerifiedCase{"A_handlesMessages", "ZJX-966", 1, 2},
                                           VerifiedCase{"B_waitsWithoutMessages", "ZJX-960", 2, 0},
                                           VerifiedCase{"C_waitsWithoutMessages", "ZJX-96C", 1, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A programming that outlasts commandTimeout counts as failed ("Time Out"); the drive did
// program, so the verification finds the new revision and the update goes on. The layer lets
// it run past its own time-out, so that the program's count decides.
TEST(FamilyA, ProgrammingThatOutlastsTheTimeLimitIsVerifiedByTheRevision) {
  const nlohmann::json drive =
      vendorDrive(0, {{"faults", nlohmann::json::array({{{"cdb", "F30F80"}, {"ms", 95000}}})},
                      {"timeoutOverrunMs", 10000}});
  RunRig rig(scenarioWith({drive}), vendorPackage("VJQ-963"));
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox("Time Out", "OK", kMbOk);
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  rig.window.userClicksUpdate();

  EXPECT_EQ(rig.run.shell.exitCode(), 0);
  EXPECT_EQ(rig.drive().revision(), "1.02");
  const auto execs = rig.execs();
  const std::size_t program = lastProgramFlash(execs);
  ASSERT_LT(program + 1, execs.size());
  EXPECT_EQ(execs[program + 1]["cdb"], kVerifyInquiry);
}

}  // namespace
}  // namespace romlift::test
