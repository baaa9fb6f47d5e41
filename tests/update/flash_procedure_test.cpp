// The flash procedure before the first firmware byte: the lock, the queue from last to first,
// the revision read again, the family character and version tests with their questions, and
// the family choice.
#include <gtest/gtest.h>

#include "run_rig.h"
#include "sim_rig.h"

namespace romlift::test {
namespace {

constexpr const char* kSameText = "The FW is the same as previous one. Do you want to continue?";
constexpr const char* kOlderText = "The FW is older than previous one. Do you want to continue?";

// Every command of the upload families: WRITE BUFFER and the vendor upload and programming.
std::size_t uploadCommands(RunRig& rig) {
  return rig.cdbsStartingWith("3B").size() + rig.cdbsStartingWith("F30F82").size() +
         rig.cdbsStartingWith("F30F80").size();
}

// A family-E package of two blocks: a whole update costs little.
PackageSpec smallPackage() {
  PackageSpec setup;
  setup.model = "JJQ-365";
  setup.uploadLength = 0x10000;
  return setup;
}
constexpr std::size_t kWriteBuffersPerDrive = 4;  // open, two blocks, close

// A drive of the small package's model waiting in boot mode.
nlohmann::json jjq365InBootMode() {
  nlohmann::json drive = bootDrive(0);
  drive["product"] = "DVDRW JJQ-365";
  return drive;
}

// WRITE BUFFER and the vendor commands that upload, program or write the information block.
bool changesTheDrive(const std::string& cdb) {
  return cdb.starts_with("3B") || cdb.starts_with("F30F01") || cdb.starts_with("F30F80") ||
         cdb.starts_with("F30F82");
}

void expectStoppedWithNothingSent(RunRig& rig) {
  EXPECT_EQ(uploadCommands(rig), 0u);
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_TRUE(rig.window.closeBox);
  EXPECT_EQ(rig.system.libraryFrees, 1);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
}

struct QuestionCase {
  std::string model;
  std::string driveRevision;
  const char* question;  // null: none
};

class VersionTest : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(VersionTest, AsksBeforeTheSameOrAnOlderFirmwareAndNoStopsTheRun) {
  PackageSpec setup = smallPackage();
  setup.model = GetParam().model;
  nlohmann::json drive = jjx573Drive();
  drive["revision"] = GetParam().driveRevision;
  RunRig rig(scenarioWith({drive}), setup);
  rig.expectAdministratorQuestion();
  if (GetParam().question != nullptr) {
    rig.window.expectMessageBox(GetParam().question, "Romlift", kMbYesNo | kMbIconInformation,
                                kIdNo);
    rig.identifyAndUpdate();
    expectStoppedWithNothingSent(rig);
  } else {
    rig.expectRestartQuestion(kIdNo);
    rig.identifyAndUpdate();
    EXPECT_EQ(rig.cdbsStartingWith("3B").size(), kWriteBuffersPerDrive);
  }
  // The revision is read once more with VENDOR INQUIRY right after the click.
  EXPECT_FALSE(rig.cdbsStartingWith("1200000060C0").empty());
}

INSTANTIATE_TEST_SUITE_P(Revisions, VersionTest,
                         ::testing::Values(QuestionCase{"JJQ-365", "1.02", kSameText},
                                           QuestionCase{"JJQ-365", "1.01", nullptr},
                                           QuestionCase{"JJQ-365", "1.03", kOlderText},
                                           QuestionCase{"JJQ-365", "2.01", kOlderText},
                                           QuestionCase{"JJQ-365", "1A02", nullptr},
                                           QuestionCase{"JJQ-365", "1A99", nullptr},
                                           // Tens and units only: package 2 against drive 12.
                                           QuestionCase{"ZJX-962", "1.12", kOlderText},
                                           QuestionCase{"ZJX-962", "1.02", kSameText}));

TEST(VersionTest, YesGoesOnWithTheUpdate) {
  nlohmann::json drive = jjx573Drive();
  drive["revision"] = "1.02";
  RunRig rig(scenarioWith({drive}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox(kSameText, "Romlift", kMbYesNo | kMbIconInformation, kIdYes);
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  EXPECT_EQ(rig.cdbsStartingWith("3B").size(), kWriteBuffersPerDrive);
}

// A drive of another family read after the drive the package fits neither stops that drive's
// update nor receives a command that changes it.
TEST(FamilyCharacterTest, JudgesEachDriveOnItsOwnFamilyCharacter) {
  PackageSpec setup;
  setup.model = "ZJX-962";
  nlohmann::json other = jjx573Drive(1);
  other["familyChar"] = "2";
  RunRig rig(scenarioWith({jjx573Drive(0), other}), setup);
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  EXPECT_TRUE(rig.run.update.driveFacts[0].completed);
  EXPECT_FALSE(rig.run.update.driveFacts[1].uploadStarted);
  for (const auto& line : rig.execs()) {
    const std::string cdb = line["cdb"];
    if (line["target"] == 1) {
      EXPECT_FALSE(changesTheDrive(cdb)) << cdb;
    }
  }
}

// Only the drive in boot mode skips the family and version tests: the drive of the package's
// model beside it, already at the package's version, is asked about as in any run.
TEST(BootModeRun, SkipsTheFamilyAndVersionTestsForTheDriveInBootModeOnly) {
  nlohmann::json same = jjx573Drive(1);
  same["revision"] = "1.02";
  RunRig rig(scenarioWith({jjq365InBootMode(), same}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox(kSameText, "Romlift", kMbYesNo | kMbIconInformation, kIdYes);
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  EXPECT_EQ(rig.cdbsStartingWith("3B").size(), 2 * kWriteBuffersPerDrive);
}

// A drive of another make beside a drive in boot mode is judged as usual, and is never sent a
// command that changes it.
TEST(BootModeRun, LeavesABystanderUntouched) {
  RunRig rig(scenarioWith({jjq365InBootMode(), plainDrive(1)}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  std::size_t bootDriveWrites = 0;
  for (const auto& line : rig.execs()) {
    const std::string cdb = line["cdb"];
    if (line["target"] == 1) {
      EXPECT_FALSE(changesTheDrive(cdb)) << cdb;
    } else if (cdb.starts_with("3B")) {
      ++bootDriveWrites;
    }
  }
  EXPECT_EQ(bootDriveWrites, kWriteBuffersPerDrive);
}

TEST(EmptyQueue, SaysTheDeviceDoesNotMatchAndSendsNothing) {
  nlohmann::json offeredOnly = jjx573Drive();
  offeredOnly["vendorProbe"] = false;
  RunRig rig(scenarioWith({offeredOnly}));
  rig.expectAdministratorQuestion();
  rig.identify();
  ASSERT_EQ(rig.found().queue.size(), 0u);
  const std::size_t before = rig.execs().size();
  rig.window.expectMessageBox("The device does not match with this FW !!! ", std::nullopt, kMbOk);
  rig.window.userClicksUpdate();
  EXPECT_EQ(rig.execs().size(), before);
  expectStoppedWithNothingSent(rig);
}

TEST(Queue, IsTakenFromTheLastDriveToTheFirstSelectingEachInTheList) {
  RunRig rig(scenarioWith({jjx573Drive(0), plainDrive(1), jjx573Drive(2)}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  rig.window.clearCalls();
  rig.window.userClicksUpdate();
  EXPECT_EQ(rig.window.callsOf("selectDriveItem"), (std::vector<std::string>{"2", "2", "0", "0"}));
  std::vector<int> targets;
  for (auto& line : rig.execs()) {
    if (line["cdb"].get<std::string>().starts_with("3B")) {
      const int target = line["target"];
      if (targets.empty() || targets.back() != target) targets.push_back(target);
    }
  }
  EXPECT_EQ(targets, (std::vector<int>{2, 0}));
  EXPECT_EQ(rig.found().queue.size(), 0u);
}

TEST(Lock, KeepsTheDriveListAndUpdateFromInterferingWhileTheUpdateRuns) {
  RunRig rig(scenarioWith({jjx573Drive(0), jjx573Drive(1)}), smallPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  // Drive 1 goes first; a selection, a second click and the hidden enable of Update in the
  // middle of its upload change nothing.
  const int passes = rig.window.processMessagesCount;
  rig.window.onProcessMessages(passes + 2, [](FakeWindow& w) { w.userSelectsDrive(0); });
  rig.window.onProcessMessages(passes + 3, [](FakeWindow& w) { w.userClicksUpdate(); });
  rig.window.onProcessMessages(passes + 4, [](FakeWindow& w) {
    for (int click = 0; click < 5; ++click) w.events->onVersionFieldClicked();
  });
  rig.window.userClicksUpdate();
  EXPECT_FALSE(rig.window.driveListEnabled);
  EXPECT_FALSE(rig.window.updateButtonEnabled);
  EXPECT_FALSE(rig.window.exitButtonEnabled);
  std::vector<int> targets;
  for (const auto& line : rig.execs()) {
    if (line["cdb"].get<std::string>().starts_with("3B")) targets.push_back(line["target"]);
  }
  EXPECT_EQ(targets, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0}));
}

constexpr const char* kStoppedText =
    "Stopped on request: no further drive is updated, and the computer is not restarted.";

// A stop request that arrives in the middle of drive 1's upload lets that drive finish, then
// ends the run before drive 0 and before the restart, with the code of an update that needs a
// restart. One that arrives before the first drive, or while drive 1 is read again before its
// first block, touches none.
TEST(StopRequest, IsHeldUntilTheDriveInHandIsUpdatedThenEndsTheRun) {
  struct Case {
    const char* when;
    int commandsAfterTheClick;  // 0: before the click
    bool drive1Updated;
  };
  for (const Case& c : {Case{"beforeTheFirstDrive", 0, false}, Case{"duringTheReread", 1, false},
                        Case{"duringTheUpload", 3, true}}) {
    SCOPED_TRACE(c.when);
    RunRig rig(scenarioWith({jjx573Drive(0), jjx573Drive(1)}), smallPackage());
    rig.expectAdministratorQuestion();
    rig.identify();
    if (c.commandsAfterTheClick == 0) {
      rig.host.stopRequest = true;
    } else {
      rig.window.onProcessMessages(rig.window.processMessagesCount + c.commandsAfterTheClick,
                                   [&](FakeWindow&) { rig.host.stopRequest = true; });
    }
    rig.window.expectMessageBox(kStoppedText, "Romlift", kMbOk | kMbIconInformation);
    rig.window.userClicksUpdate();

    std::vector<int> targets;
    for (const auto& line : rig.execs()) {
      if (line["cdb"].get<std::string>().starts_with("3B")) targets.push_back(line["target"]);
    }
    const std::vector<int> drive1Only = {1, 1, 1, 1};
    EXPECT_EQ(targets, c.drive1Updated ? drive1Only : std::vector<int>{});
    EXPECT_EQ(rig.run.shell.exitCode(), c.drive1Updated ? 3010 : 0);
    EXPECT_TRUE(rig.window.quitRequested);
    EXPECT_EQ(rig.system.restartRequests, 0);
    EXPECT_TRUE(tracedDeletions(rig.system.simulator()).empty());
  }
}

TEST(UnsupportedModel, SendsNothingAndLeavesOnlyTheCloseBox) {
  PackageSpec setup;
  setup.model = "ABC-123";
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox("Not support this Model!\nPlease contact your vendor!", std::nullopt,
                              kMbOk);
  rig.identifyAndUpdate();
  EXPECT_EQ(uploadCommands(rig), 0u);
  EXPECT_FALSE(rig.window.quitRequested);
  EXPECT_FALSE(rig.window.updateButtonEnabled);
  EXPECT_FALSE(rig.window.exitButtonEnabled);
  EXPECT_TRUE(rig.window.closeBox);
  rig.window.userClosesWindow();
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
  EXPECT_EQ(rig.system.libraryFrees, 1);
}

}  // namespace
}  // namespace romlift::test
