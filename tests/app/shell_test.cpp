// The helpers the procedures share: the sliced wait, the byte copy, and the end of a run with
// its numbered error stops.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/copy_bytes.h"
#include "app/shell.h"
#include "fake_system.h"
#include "fake_window.h"

namespace romlift::test {
namespace {

struct WaitCase {
  std::int32_t ms;
  std::vector<std::uint32_t> sleeps;
  int messagePasses;
};

class WaitWithMessages : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitWithMessages, SleepsInSlicesAndHandlesMessagesBetweenThem) {
  FakeSystem system;
  FakeWindow window;
  app::Shell shell(window, system, {});
  shell.waitWithMessages(GetParam().ms);
  EXPECT_EQ(system.sleeps, GetParam().sleeps);
  EXPECT_EQ(window.processMessagesCount, GetParam().messagePasses);
}

INSTANTIATE_TEST_SUITE_P(Slices, WaitWithMessages,
                         ::testing::Values(WaitCase{0, {}, 0}, WaitCase{-5, {}, 0},
                                           WaitCase{999, {999}, 0}, WaitCase{1000, {1000}, 0},
                                           WaitCase{1001, {1000, 1}, 1},
                                           WaitCase{3000, {1000, 1000, 1000}, 2},
                                           WaitCase{5000, {1000, 1000, 1000, 1000, 1000}, 4}));

TEST(CopyBytes, CopiesTheRangeAndEndsItWithAZeroByte) {
  const std::array<std::uint8_t, 6> source = {1, 2, 3, 4, 5, 6};
  std::array<std::uint8_t, 5> destination;
  destination.fill(0xEE);
  ASSERT_TRUE(app::copyBytes(source, 2, 3, destination));
  EXPECT_EQ(destination, (std::array<std::uint8_t, 5>{3, 4, 5, 0, 0xEE}));

  destination.fill(0xEE);
  ASSERT_TRUE(app::copyBytes(source, 6, 0, destination));
  EXPECT_EQ(destination, (std::array<std::uint8_t, 5>{0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(CopyBytes, RefusesRangesOutsideEitherBufferAndTouchesNothing) {
  const std::array<std::uint8_t, 6> source = {1, 2, 3, 4, 5, 6};
  std::array<std::uint8_t, 4> destination;
  destination.fill(0xEE);
  EXPECT_FALSE(app::copyBytes(source, 4, 3, destination));           // past the source
  EXPECT_FALSE(app::copyBytes(source, 0xFFFFFFFF, 2, destination));  // offset wraps
  EXPECT_FALSE(app::copyBytes(source, 0, 4, destination));           // no room for the zero byte
  EXPECT_EQ(destination, (std::array<std::uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));
}

struct StopCase {
  void (app::Shell::*stop)();
  std::int32_t exitCode;
  const char* text;
};

class ErrorStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(ErrorStop, SetsItsCodeTellsTheUserGivesTheCloseBoxBackAndEndsTheRun) {
  FakeSystem system;
  FakeWindow window;
  int releases = 0;
  app::Shell shell(window, system, [&releases] { ++releases; });
  window.setCloseBox(false);
  window.clearCalls();
  window.expectMessageBox(GetParam().text, std::nullopt, kMbOk);

  (shell.*GetParam().stop)();

  EXPECT_EQ(shell.exitCode(), GetParam().exitCode);
  EXPECT_EQ(window.calls(),
            (std::vector<std::string>{"messageBox(" + std::string(GetParam().text) + ")",
                                      "setCloseBox(true)", "quit()"}));
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(shell.runEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, ErrorStop,
    ::testing::Values(StopCase{&app::Shell::errorStop911, 999,
                               "Error 911!\nPlease contact your vendor!"},
                      StopCase{&app::Shell::errorStop972, 5,
                               "Error 972!!!\nPlease contact your vendor immediately!"},
                      StopCase{&app::Shell::errorStop973, 5,
                               "Error 973!!!\nPlease contact your vendor immediately!"}));

TEST(EndRun, ReleasesTheLibraryOnlyOnceHoweverOftenTheRunEnds) {
  FakeSystem system;
  FakeWindow window;
  int releases = 0;
  app::Shell shell(window, system, [&releases] { ++releases; });
  window.expectMessageBox("Error 911!\nPlease contact your vendor!", std::nullopt, kMbOk);
  shell.errorStop911();
  shell.endRun();
  shell.endRun();
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(window.callsOf("quit").size(), 3u);
  EXPECT_EQ(shell.exitCode(), 999);
}

TEST(LockWindow, DisablesUpdateExitTheCloseBoxAndTheDriveList) {
  FakeSystem system;
  FakeWindow window;
  app::Shell shell(window, system, {});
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
