// The main form's states after identification and its events: the drive choice, the hidden
// enable of Update, Exit and the close box, and Timer3.
#include <gtest/gtest.h>

#include "run_rig.h"
#include "update/identification.h"

namespace romlift::test {
namespace {

const nlohmann::json kOtherDrive = plainDrive(1);

TEST(WindowStates, NoDriveHidesTheListAndTheButtonsAndSaysSo) {
  RunRig rig(scenarioWith({}));
  rig.window.expectMessageBox(
      "You don't have administrator right to process.\n or No device is recognized!", "Romlift",
      kMbOk | kMbIconInformation);
  rig.identify();
  EXPECT_FALSE(rig.window.driveListVisible);
  EXPECT_FALSE(rig.window.controlPanelVisible);
  EXPECT_TRUE(rig.window.callsOf("setPanelText").empty());
  EXPECT_FALSE(rig.run.shell.runEnded());
  EXPECT_EQ(rig.found().queue.size(), 0u);
}

TEST(WindowStates, NoCompatibleDriveListsTheDrivesWithTheFirstSelected) {
  nlohmann::json first = plainDrive(0, "1.00");
  first["product"] = "CD-RW Z";
  RunRig rig(scenarioWith({first, kOtherDrive}));
  rig.identify();
  EXPECT_EQ(rig.window.driveItems, (std::vector<std::string>{"ACME    CD-RW Z         1.00",
                                                             "ACME    DVD-ROM XY      2.00"}));
  EXPECT_EQ(rig.window.driveSelection, 0);
  EXPECT_FALSE(rig.window.controlPanelVisible);
  EXPECT_EQ(rig.window.panelText, "No compatible device is detected!");
}

TEST(WindowStates, OfferSelectsTheCompatibleDriveAndShowsTheVersionInUpperCase) {
  PackageSpec setup;
  setup.version = "1.0a";
  RunRig rig(scenarioWith({kOtherDrive, jjx573Drive(2)}), setup);
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_EQ(rig.window.callsOf("setCaption"), std::vector<std::string>{" Romlift3M v8.61-Q"});
  EXPECT_EQ(rig.window.callsOf("setUpdateText"), (std::vector<std::string>{"1.0a", "1.0A"}));
  EXPECT_EQ(rig.window.driveSelection, 1);
  EXPECT_TRUE(rig.window.controlPanelVisible);
  EXPECT_TRUE(rig.window.updateButtonEnabled);
  EXPECT_TRUE(rig.window.exitButtonEnabled);
  EXPECT_EQ(rig.found().queue.size(), 1u);
  EXPECT_EQ(rig.found().queue.drives()[0], 1);
}

TEST(WindowStates, AnEmptyVersionLeavesUpdateDisabledUntilTheVersionIsClickedOften) {
  PackageSpec setup;
  setup.version = "";
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_FALSE(rig.window.updateButtonEnabled);
  for (int click = 1; click < app::kVersionClicksToEnable; ++click)
    rig.run.form.onVersionFieldClicked();
  EXPECT_FALSE(rig.window.updateButtonEnabled);
  rig.run.form.onVersionFieldClicked();
  EXPECT_TRUE(rig.window.updateButtonEnabled);
}

TEST(WindowStates, NoToTheAdministratorQuestionEndsTheRunBeforeTheUpdateCheck) {
  RunRig rig(scenarioWith({jjx573Drive()}));
  rig.expectAdministratorQuestion(kIdNo);
  rig.identify();
  EXPECT_TRUE(rig.run.shell.runEnded());
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_EQ(rig.system.libraryFrees, 1);
  EXPECT_TRUE(rig.cdbsStartingWith("F30E02").empty()) << "no VENDOR PROBE of the update check";
  EXPECT_EQ(rig.found().queue.size(), 0u);
}

class Leaving : public ::testing::TestWithParam<void (FakeWindow::*)()> {};

TEST_P(Leaving, FromTheOfferReleasesTheLibraryOnceAndQuitsWithZero) {
  RunRig rig(scenarioWith({jjx573Drive()}));
  rig.expectAdministratorQuestion();
  rig.identify();
  (rig.window.*GetParam())();
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_EQ(rig.system.libraryFrees, 1);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
  EXPECT_EQ(rig.run.aspi.aspiLibrary, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ExitAndCloseBox, Leaving,
                         ::testing::Values(&FakeWindow::userClicksExit,
                                           &FakeWindow::userClosesWindow));

TEST(DriveList, ASelectionIsShownAndLeavesTheQueueAsItIs) {
  RunRig rig(scenarioWith({jjx573Drive(0), kOtherDrive}));
  rig.expectAdministratorQuestion();
  rig.identify();
  rig.window.userSelectsDrive(1);
  EXPECT_EQ(rig.run.formState.content().selectedDriveItem, 1);
  EXPECT_EQ(rig.found().queue.size(), 1u);
  EXPECT_EQ(rig.found().queue.drives()[0], 0);
}

TEST(DriveList, ADriveThatDoesNotAnswerKeepsItsPlaceSoItemsAndDrivesStayAligned) {
  nlohmann::json silent = plainDrive(0);
  silent["faults"] = {{{"cdb", "12"}, {"nth", 1}}};
  RunRig rig(scenarioWith({silent, jjx573Drive(1)}));
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_EQ(rig.window.driveItems, (std::vector<std::string>{std::string(update::kNoAnswerItem),
                                                             "KTV     DVDRW JJX-573   1.01"}));
  EXPECT_EQ(rig.window.driveSelection, 1);
}

TEST(Timer3, StopsAtItsFirstTickOnceADriveIsQueued) {
  RunRig rig(scenarioWith({jjx573Drive()}));
  rig.expectAdministratorQuestion();
  rig.identify();
  rig.run.form.timerTick(FormTimer::timer1);
  EXPECT_TRUE(rig.run.formState.content().timerEnabled(FormTimer::timer3));
  EXPECT_TRUE(rig.window.callsOf("setTimerEnabled").empty());
  rig.run.form.timerTick(FormTimer::timer3);
  EXPECT_FALSE(rig.run.formState.content().timerEnabled(FormTimer::timer3));
  EXPECT_FALSE(rig.window.timers.at(FormTimer::timer3));
}

TEST(Timer3, KeepsTickingWhenNoDriveIsQueued) {
  RunRig rig(scenarioWith({kOtherDrive}));
  rig.identify();
  for (int tick = 0; tick < 3; ++tick) rig.run.form.timerTick(FormTimer::timer3);
  EXPECT_TRUE(rig.run.formState.content().timerEnabled(FormTimer::timer3));
  EXPECT_TRUE(rig.window.callsOf("setTimerEnabled").empty());
}

}  // namespace
}  // namespace romlift::test
