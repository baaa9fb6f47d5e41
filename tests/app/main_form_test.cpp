// The main form's states after identification and its events: the drive choice, the hidden
// enable of Update, Exit and the close box, and Timer3.
#include <gtest/gtest.h>

#include "drive/aspi_route.h"
#include "run_rig.h"
#include "update/identification.h"

namespace romlift::test {
namespace {

// A drive the package does not take, at target 1.
const nlohmann::json kOtherDrive = plainDrive(1);

// With no drive at all, the message box is the only sign. The run is left open, and the queue
// stays empty.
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

// Each item pads the vendor to 8 characters and the product to 16, followed by the revision.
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

// The version is shown as given, then in upper case. The queue holds 1, the drive's place in the
// list, although its target is 2.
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

// One click short of kVersionClicksToEnable leaves Update disabled, and the last click enables it.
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

// Answering No frees the library once and quits before any F30E02 command, so no drive is queued.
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

// The parameter is a FakeWindow member, either Exit or the close box, called on the rig's window.
class Leaving : public ::testing::TestWithParam<void (FakeWindow::*)()> {};

TEST_P(Leaving, FromTheOfferReleasesTheLibraryOnceAndQuitsWithZero) {
  RunRig rig(scenarioWith({jjx573Drive()}));
  rig.expectAdministratorQuestion();
  rig.identify();
  (rig.window.*GetParam())();
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_EQ(rig.system.libraryFrees, 1);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
  // Leaving also clears the route's library pointer, so nothing can use the freed library
  // afterwards.
  EXPECT_EQ(static_cast<AspiRoute&>(rig.run.route).link().aspiLibrary, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ExitAndCloseBox, Leaving,
                         ::testing::Values(&FakeWindow::userClicksExit,
                                           &FakeWindow::userClosesWindow));

// Whatever message reaches the window while blocks go out (a disabled control's click sent by
// another program, a close), nothing ends, restarts or redirects the update.
TEST(ControlsDuringTheUpdate, NoEventEndsOrChangesTheRun) {
  RunRig rig(scenarioWith({jjx573Drive(0), kOtherDrive}));
  rig.expectAdministratorQuestion();
  rig.identify();
  const std::size_t boxesBefore = rig.window.callsOf("messageBox").size();
  // Well inside the 248 blocks of the upload.
  rig.window.onProcessMessages(rig.window.processMessagesCount + 50, [&rig](FakeWindow&) {
    rig.run.form.onExitClicked();
    rig.run.form.onFormClosed();
    rig.run.form.runUpdate();
    rig.run.form.onDriveChosen(1);
    EXPECT_FALSE(rig.run.shell.runEnded());
    EXPECT_EQ(rig.system.libraryFrees, 0);
  });
  rig.expectRestartQuestion(kIdNo);
  rig.window.userClicksUpdate();
  EXPECT_EQ(rig.cdbsStartingWith("3B05").size(), 248u) << "every block went out";
  // onDriveChosen(1) during the upload left the selection at 0.
  EXPECT_EQ(rig.run.formState.content().selectedDriveItem, 0);
  // The restart question is the only new box, so none of the injected events opened one.
  EXPECT_EQ(rig.window.callsOf("messageBox").size(), boxesBefore + 1) << "the restart question";
  EXPECT_EQ(rig.system.libraryFrees, 1);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
}

// Identification sends commands too: a close or a click then must not free the library under it.
TEST(ControlsDuringTheUpdate, NoEventEndsIdentification) {
  RunRig rig(scenarioWith({jjx573Drive()}));
  rig.expectAdministratorQuestion();
  // Fires at the first message pump, which happens inside identification.
  rig.window.onProcessMessages(1, [&rig](FakeWindow&) {
    rig.run.form.onFormClosed();
    rig.run.form.onExitClicked();
    rig.run.form.runUpdate();
  });
  rig.identify();
  EXPECT_FALSE(rig.run.shell.runEnded());
  // runUpdate, called during identification, did not start a flash.
  EXPECT_FALSE(rig.run.update.flashStarted);
  EXPECT_EQ(rig.found().queue.size(), 1u);
}

// The machine and the session are held from the first command that changes the drive (the
// write of its information block in identification), naming the drive, and stay held through
// the upload and once the drive is back or has failed: the run lets go when it ends.
TEST(ControlsDuringTheUpdate, TheMachineIsHeldFromTheFirstWriteOn) {
  const std::vector<std::string> held{
      "Romlift: writing the firmware of drive 0:0 (KTV DVDRW JJX-573)"};
  {
    RunRig rig(scenarioWith({jjx573Drive()}));
    rig.expectAdministratorQuestion();
    rig.identify();
    EXPECT_EQ(rig.system.holdRequests, held) << "identification wrote the information block";
    std::vector<std::string> heldAtBlock;
    bool writtenAtBlock = false;
    // Takes a snapshot in the middle of the upload, to prove the hold and the write flag are both
    // in place then.
    rig.window.onProcessMessages(rig.window.processMessagesCount + 50, [&](FakeWindow&) {
      heldAtBlock = rig.system.holdRequests;
      writtenAtBlock = rig.run.shell.driveBeingWritten();
    });
    rig.expectRestartQuestion(kIdNo);
    rig.window.userClicksUpdate();
    EXPECT_EQ(heldAtBlock, held);
    EXPECT_TRUE(writtenAtBlock);
    EXPECT_EQ(rig.system.holdRequests, held) << "asked once, not for each command";
    // Answering No to restart leaves the run going, so the hold is not released yet.
    EXPECT_EQ(rig.system.holdReleases, 0) << "the run goes on after the restart question";
    EXPECT_FALSE(rig.run.shell.driveBeingWritten());
  }
  {
    nlohmann::json failing = jjx573Drive();
    // The 100th 3B05 command fails with sense key 4, in the middle of the 248-block upload.
    failing["faults"] = {{{"cdb", "3B05"}, {"nth", 100}, {"senseKey", 4}}};
    RunRig rig(scenarioWith({failing}));
    rig.expectAdministratorQuestion();
    rig.identify();
    rig.window.expectMessageBox("Error 973!!!\nPlease contact your vendor immediately!",
                                std::nullopt, kMbOk);
    rig.window.userClicksUpdate();
    // The failure requests no new hold, clears the write flag and ends the run.
    EXPECT_EQ(rig.system.holdRequests, held);
    EXPECT_FALSE(rig.run.shell.driveBeingWritten());
    EXPECT_TRUE(rig.run.shell.runEnded());
  }
}

TEST(DriveList, ASelectionIsShownAndLeavesTheQueueAsItIs) {
  RunRig rig(scenarioWith({jjx573Drive(0), kOtherDrive}));
  rig.expectAdministratorQuestion();
  rig.identify();
  // Selecting an item only moves the selection, and the queue keeps drive 0.
  rig.window.userSelectsDrive(1);
  EXPECT_EQ(rig.run.formState.content().selectedDriveItem, 1);
  EXPECT_EQ(rig.found().queue.size(), 1u);
  EXPECT_EQ(rig.found().queue.drives()[0], 0);
}

TEST(DriveList, ADriveThatDoesNotAnswerKeepsItsPlaceSoItemsAndDrivesStayAligned) {
  nlohmann::json silent = plainDrive(0);
  // The silent drive fails its first command with CDB 12, yet keeps its item so that item 1 stays
  // the compatible drive.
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
  // The timer1 tick enables timer3 in the form state without calling the window's setTimerEnabled.
  rig.run.form.timerTick(FormTimer::timer1);
  EXPECT_TRUE(rig.run.formState.content().timerEnabled(FormTimer::timer3));
  EXPECT_TRUE(rig.window.callsOf("setTimerEnabled").empty());
  // With a drive queued, timer3's first tick turns it off both in the state and in the window.
  rig.run.form.timerTick(FormTimer::timer3);
  EXPECT_FALSE(rig.run.formState.content().timerEnabled(FormTimer::timer3));
  EXPECT_FALSE(rig.window.timers.at(FormTimer::timer3));
}

TEST(Timer3, KeepsTickingWhenNoDriveIsQueued) {
  RunRig rig(scenarioWith({kOtherDrive}));
  rig.identify();
  // Three ticks with an empty queue leave timer3 on, and the window is never told to change it.
  for (int tick = 0; tick < 3; ++tick) rig.run.form.timerTick(FormTimer::timer3);
  EXPECT_TRUE(rig.run.formState.content().timerEnabled(FormTimer::timer3));
  EXPECT_TRUE(rig.window.callsOf("setTimerEnabled").empty());
}

}  // namespace
}  // namespace romlift::test
