// The shell that hosts the procedures: the sliced wait, and the end of a run with its numbered
// error stops as the message table describes them.
#include <gtest/gtest.h>

#include <vector>

#include "app/shell.h"
#include "fake_system.h"
#include "fake_window.h"
#include "form/form_state.h"
#include "update/stop.h"

namespace romlift::test {
namespace {

// The requested wait in milliseconds, the sleeps the fake system records in order, and how many
// times the window is asked to handle its messages.
struct WaitCase {
  std::int32_t ms;
  std::vector<std::uint32_t> sleeps;
  int messagePasses;
};

class WaitWithMessages : public ::testing::TestWithParam<WaitCase> {};

// The shell gets no release callback ({}), since a wait never ends the run; only the fake system's
// sleeps and the window's message passes are checked.
TEST_P(WaitWithMessages, SleepsInSlicesAndHandlesMessagesBetweenThem) {
  FakeSystem system;
  FakeWindow window;
  FormState form(window);
  app::Shell shell(form, system, {});
  shell.waitWithMessages(GetParam().ms);
  EXPECT_EQ(system.sleeps, GetParam().sleeps);
  EXPECT_EQ(window.processMessagesCount, GetParam().messagePasses);
}

// Slices are at most 1000 ms and messages are handled only between slices, never after the last
// one, so passes are slices minus one: 3000 gives three 1000 ms sleeps and two passes, and 1001
// splits into 1000 and 1 with one pass. Zero and negative waits do nothing.
INSTANTIATE_TEST_SUITE_P(Slices, WaitWithMessages,
                         ::testing::Values(WaitCase{0, {}, 0}, WaitCase{-5, {}, 0},
                                           WaitCase{999, {999}, 0}, WaitCase{1000, {1000}, 0},
                                           WaitCase{1001, {1000, 1}, 1},
                                           WaitCase{3000, {1000, 1000, 1000}, 2},
                                           WaitCase{5000, {1000, 1000, 1000, 1000, 1000}, 4}));

// One numbered stop, the exit code it must leave and the exact box text it shows.
struct StopCase {
  update::Message stop;
  std::int32_t exitCode;
  const char* text;
};

class ErrorStop : public ::testing::TestWithParam<StopCase> {};

// The close box is taken away and the call record cleared first, so the record holds only what the
// stop does and shows the close box coming back.
TEST_P(ErrorStop, SetsItsCodeTellsTheUserGivesTheCloseBoxBackAndEndsTheRun) {
  FakeSystem system;
  FakeWindow window;
  FormState form(window);
  int releases = 0;
  app::Shell shell(form, system, [&releases] { ++releases; });
  window.setCloseBox(false);
  window.clearCalls();
  window.expectMessageBox(GetParam().text, std::nullopt, kMbOk);

  update::endWith(shell, GetParam().stop);

  EXPECT_EQ(shell.exitCode(), GetParam().exitCode);
  // The order is part of the rule: the box is answered before the close box returns, and quit
  // comes last.
  EXPECT_EQ(window.calls(),
            (std::vector<std::string>{"messageBox(" + std::string(GetParam().text) + ")",
                                      "setCloseBox(true)", "quit()"}));
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(shell.runEnded());
}

// Stop 911 leaves exit code 999; stops 972 and 973 both leave 5.
INSTANTIATE_TEST_SUITE_P(
    Stops, ErrorStop,
    ::testing::Values(StopCase{update::Message::error911, 999,
                               "Error 911!\nPlease contact your vendor!"},
                      StopCase{update::Message::error972, 5,
                               "Error 972!!!\nPlease contact your vendor immediately!"},
                      StopCase{update::Message::error973, 5,
                               "Error 973!!!\nPlease contact your vendor immediately!"}));

// After endWith, two more endRun calls each ask to quit again (three quits in all), but the
// release callback still runs once and the first stop's code 999 stays.
TEST(EndRun, ReleasesTheLibraryOnlyOnceHoweverOftenTheRunEnds) {
  FakeSystem system;
  FakeWindow window;
  FormState form(window);
  int releases = 0;
  app::Shell shell(form, system, [&releases] { ++releases; });
  window.expectMessageBox("Error 911!\nPlease contact your vendor!", std::nullopt, kMbOk);
  update::endWith(shell, update::Message::error911);
  shell.endRun();
  shell.endRun();
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(window.callsOf("quit").size(), 3u);
  EXPECT_EQ(shell.exitCode(), 999);
}

// The update button is enabled first so its disabling can be seen; restoreCloseBox gives back only
// the close box, and Exit stays disabled.
TEST(LockWindow, DisablesUpdateExitTheCloseBoxAndTheDriveList) {
  FakeSystem system;
  FakeWindow window;
  FormState form(window);
  app::Shell shell(form, system, {});
  window.updateButtonEnabled = true;
  shell.lockWindow();
  EXPECT_FALSE(window.updateButtonEnabled);
  EXPECT_FALSE(window.exitButtonEnabled);
  EXPECT_FALSE(window.closeBox);
  EXPECT_FALSE(window.driveListEnabled);
  shell.restoreCloseBox();
  EXPECT_TRUE(window.closeBox);
  EXPECT_FALSE(window.exitButtonEnabled);
}

}  // namespace
}  // namespace romlift::test
