// What follows each drive's upload: the wait while it reloads, its renewed list entry or the
// retries of a drive that does not answer; and the restart question after the last drive.
#include <gtest/gtest.h>

#include "package/layout.h"
#include "run_rig.h"
#include "sim_rig.h"
#include "update/completion.h"

namespace romlift::test {
namespace {

// Hex CDBs as the rig logs them, twelve bytes each: all zeros for TEST UNIT READY, and INQUIRY
// (12h) with allocation length 60h.
constexpr const char* kTestUnitReady = "000000000000000000000000";
constexpr const char* kInquiry = "120000006000000000000000";
// WRITE BUFFER (3Bh) with mode 07h, matched as a prefix because the rest of the closing command
// varies.
constexpr const char* kCloseTransfer = "3B07";

// A family-E package of two blocks.
PackageSpec smallPackage() {
  PackageSpec setup;
  setup.model = "JJQ-365";
  setup.uploadLength = 0x10000;
  return setup;
}

// The commands to drive `target` after its upload's closing WRITE BUFFER, with their times.
std::vector<std::pair<std::string, std::uint64_t>> afterUpload(RunRig& rig, int target = 0) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  bool closed = false;
  for (const auto& line : rig.execs()) {
    // Only commands to the target drive count. The closing command itself is left out because
    // closed is set only after the push.
    if (line["target"] != target) continue;
    const std::string cdb = line["cdb"];
    if (closed) out.emplace_back(cdb, line["t"]);
    if (cdb.starts_with(kCloseTransfer)) closed = true;
  }
  return out;
}

std::vector<std::string> cdbsOf(const std::vector<std::pair<std::string, std::uint64_t>>& lines) {
  std::vector<std::string> out;
  for (const auto& [cdb, time] : lines) out.push_back(cdb);
  return out;
}

TEST(Completion, WaitsWhileTheDriveReportsUnitAttentionThenRenewsItsListEntry) {
  RunRig rig(scenarioWith({jjx573Drive()}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  // Clearing the calls made during identification leaves only the update's own calls for the
  // setProgressPosition and setDriveItem checks.
  rig.window.clearCalls();
  rig.window.userClicksUpdate();
  EXPECT_EQ(cdbsOf(afterUpload(rig)),
            (std::vector<std::string>{kTestUnitReady, kTestUnitReady, kTestUnitReady, kInquiry}));
  EXPECT_EQ(rig.window.callsOf("setProgressPosition"), (std::vector<std::string>{"72", "90"}));
  EXPECT_EQ(rig.window.statusText, "Update Successful");
  EXPECT_EQ(rig.window.callsOf("setDriveItem"),
            std::vector<std::string>{"0,KTV     DVDRW JJX-573   1.02"});
  EXPECT_EQ(rig.window.driveSelection, 0);
  EXPECT_TRUE(rig.window.driveListFocused);
}

TEST(Completion, GoesOnAtOnceWhenTheDriveIsNotReady) {
  nlohmann::json drive = jjx573Drive();
  drive["notReadyAfterFlash"] = true;
  RunRig rig(scenarioWith({drive}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  EXPECT_EQ(cdbsOf(afterUpload(rig)), (std::vector<std::string>{kTestUnitReady, kInquiry}));
}

TEST(Completion, StopsWaitingForUnitAttentionAfterTheCommandTimeout) {
  nlohmann::json drive = jjx573Drive();
  drive["unitAttentions"] = 1000000;
  RunRig rig(scenarioWith({drive}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  const auto after = afterUpload(rig);
  // The last entry is the INQUIRY, so the polling span runs from the first entry to the one before
  // last. It must reach 90 000 but stay under 91 000 in the trace's time units.
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after.back().first, kInquiry);
  const std::uint64_t firstPoll = after.front().second;
  const std::uint64_t lastPoll = after[after.size() - 2].second;
  EXPECT_GE(lastPoll - firstPoll, 90'000u);
  EXPECT_LT(lastPoll - firstPoll, 91'000u);
  EXPECT_EQ(rig.window.statusText, "Update Successful");
}

TEST(Completion, CountsADriveThatAnswersWithinThreeRetriesAsDoneKeepingItsOldEntry) {
  nlohmann::json drive = jjx573Drive();
  drive["inquiryFailsAfterFlash"] = 2;
  RunRig rig(scenarioWith({drive}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  const auto after = afterUpload(rig);
  ASSERT_EQ(cdbsOf(after), (std::vector<std::string>{kTestUnitReady, kTestUnitReady, kTestUnitReady,
                                                     kInquiry, kInquiry, kInquiry}));
  // after[3] and after[4] are the first two INQUIRYs; the retry must come at least 1000 time units
  // after the failed one.
  EXPECT_GE(after[4].second, after[3].second + 1000);
  // The third INQUIRY answers, yet the list entry is not redrawn.
  EXPECT_TRUE(rig.window.callsOf("setDriveItem").empty());
}

TEST(Completion, StopsWhenTheDriveDoesNotAnswerFourTimes) {
  nlohmann::json drive = jjx573Drive();
  drive["inquiryFailsAfterFlash"] = 4;
  RunRig rig(scenarioWith({drive, jjx573Drive(1)}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox("Flash may error, please close this window and restart your system!",
                              std::nullopt, kMbOk);
  rig.identify();
  // Drive 1 goes first and completes; drive 0 does not come back.
  rig.window.userClicksUpdate();
  // Drive 1 gets the normal three polls and one INQUIRY; drive 0 gets four unanswered INQUIRYs.
  EXPECT_EQ(cdbsOf(afterUpload(rig, 1)),
            (std::vector<std::string>{kTestUnitReady, kTestUnitReady, kTestUnitReady, kInquiry}));
  EXPECT_EQ(cdbsOf(afterUpload(rig, 0)),
            (std::vector<std::string>{kTestUnitReady, kTestUnitReady, kTestUnitReady, kInquiry,
                                      kInquiry, kInquiry, kInquiry}));
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_TRUE(rig.window.closeBox);
  // The drive was programmed and is gone: never a success.
  EXPECT_EQ(rig.run.shell.exitCode(), 5);
  // The restart is not requested even though drive 1 completed.
  EXPECT_EQ(rig.system.restartRequests, 0);
}

// The answer clicked, the noRestart flag passed to RunRig, the simulated OS and program directory,
// and the expected exit code, deletion, privilege requests and restart requests.
struct RestartCase {
  int answer;
  bool noRestart;
  OsVersion os;
  std::string programDirectory;
  std::int32_t exitCode;
  bool deleted;
  int privilegeRequests;
  int restartRequests;
};

class RestartQuestion : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartQuestion, SetsTheCodeDeletesTheLibraryFileAndRequestsTheRestartOnYes) {
  const RestartCase& c = GetParam();
  sim::SimMachineOptions machine;
  machine.osVersion = c.os;
  machine.programDirectory = c.programDirectory;
  RunRig rig(scenarioWith({jjx573Drive()}), smallPackage(), machine, c.noRestart);
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(c.answer);
  rig.identifyAndUpdate();
  EXPECT_EQ(rig.run.shell.exitCode(), c.exitCode);
  // The library deleted is the one in the program's folder, whatever the current directory,
  // and its deletion is a trace line of the simulated machine; the host keeps its files.
  EXPECT_EQ(tracedDeletions(rig.system.simulator()),
            c.deleted ? std::vector<std::string>{c.programDirectory + "\\Wnaspi32.dll"}
                      : std::vector<std::string>{});
  EXPECT_TRUE(rig.host.deletedFiles.empty());
  EXPECT_EQ(rig.system.privilegeRequests, c.privilegeRequests);
  EXPECT_EQ(rig.system.restartRequests, c.restartRequests);
  // The library is freed exactly once in every case.
  EXPECT_EQ(rig.system.libraryFrees, 1);
  EXPECT_TRUE(rig.window.quitRequested);
}

const OsVersion kXp{5, 1, kPlatformWin32Nt};
const OsVersion k98{4, 10, 1};
// With "C:\\" this directory is 153 characters, and 166 once "\\Wnaspi32.dll" is added.
const std::string kLongDirectory = "C:\\" + std::string(150, 'd');

// Yes on XP deletes the library and requests both the privilege and the restart; No gives 0 and
// nothing else. With noRestart, Yes still sets 3010 and deletes but requests neither. On k98 only
// the restart is requested, and the long directory behaves like the short one.
INSTANTIATE_TEST_SUITE_P(
    Answers, RestartQuestion,
    ::testing::Values(RestartCase{kIdYes, false, kXp, "C:\\romlift", 3010, true, 1, 1},
                      RestartCase{kIdNo, false, kXp, "C:\\romlift", 0, false, 0, 0},
                      RestartCase{kIdYes, true, kXp, "C:\\romlift", 3010, true, 0, 0},
                      RestartCase{kIdYes, false, k98, "C:\\romlift", 3010, true, 0, 1},
                      RestartCase{kIdYes, false, kXp, kLongDirectory, 3010, true, 1, 1}));

// Calls finalPrompt directly on a bare Run with fakes. A refused shutdown privilege still leads to
// the deletion and the restart request, with no further box shown.
TEST(RestartQuestion, RestartsWithoutTheLibraryFileAndWithoutTheShutdownPrivilege) {
  FakeSystem system;
  system.privilegeGranted = false;
  FakeWindow window;
  auto bytes = makePackage({});
  // The fixed-extent span requires makePackage to return exactly kPackageFileSize bytes.
  app::Run run(system, window,
               std::span<std::uint8_t, package::kPackageFileSize>(bytes.data(), bytes.size()),
               false);
  window.expectMessageBox(std::string(kRestartText), "Romlift ", kMbYesNo | kMbIconInformation,
                          kIdYes);
  update::finalPrompt(run.update);
  EXPECT_EQ(run.shell.exitCode(), 3010);
  EXPECT_EQ(system.deletedFiles, std::vector<std::string>{"C:\\romlift\\Wnaspi32.dll"});
  EXPECT_EQ(system.privilegeRequests, 1);
  EXPECT_EQ(system.restartRequests, 1);
  EXPECT_EQ(window.shownBoxes().size(), 1u);
}

TEST(RestartQuestion, IsAskedOnceAfterTheLastOfSeveralDrives) {
  RunRig rig(scenarioWith({jjx573Drive(0), jjx573Drive(1)}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdYes);
  rig.identifyAndUpdate();
  // The two boxes are the administrator question and a single restart question, not one per drive.
  EXPECT_EQ(rig.window.shownBoxes().size(), 2u);
  EXPECT_EQ(rig.run.shell.exitCode(), 3010);
  EXPECT_EQ(rig.system.restartRequests, 1);
}

}  // namespace
}  // namespace romlift::test
