// The console front end: boxes answered from the input, commands typed while the window waits,
// the progress shown as plain lines off a terminal, its options, and its path mapping.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/posix/console_options.h"
#include "platform/posix/console_window.h"
#include "platform/posix/windows_path.h"

namespace romlift::test {
namespace {

// Records the form's events; a close or Exit quits the window as the real form does.
class RecordingForm : public FormEvents {
 public:
  explicit RecordingForm(Window& window) : window_(window) {}
  void cbDrvChange() override {
    events.push_back("select " + std::to_string(window_.selectedDriveItem()));
  }
  void bbFlashClick() override { events.push_back("update"); }
  void eUpdateClick() override { events.push_back("version"); }
  void btnExitClick() override {
    events.push_back("exit");
    window_.quit();
  }
  void formClose() override {
    events.push_back("close");
    window_.quit();
  }
  void timerTick(FormTimer) override {}

  std::vector<std::string> events;

 private:
  Window& window_;
};

struct Console {
  explicit Console(std::string input)
      : in(std::move(input)), window(in, out, false, true), form(window) {
    window.setEventHandler(&form);
    window.createForm();
  }
  std::istringstream in;
  std::ostringstream out;
  posix::ConsoleWindow window;
  RecordingForm form;
};

struct AnswerCase {
  std::string input;
  int answer;
};

class YesNoBox : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(YesNoBox, ReadsALineAndAsksAgainUntilItIsAnAnswer) {
  Console console(GetParam().input);
  EXPECT_EQ(console.window.messageBox("Continue?", "Romlift", kMbYesNo | kMbIconInformation),
            GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Inputs, YesNoBox,
                         ::testing::Values(AnswerCase{"y\n", kIdYes}, AnswerCase{"YES\n", kIdYes},
                                           AnswerCase{"  Yes \r\n", kIdYes},
                                           AnswerCase{"n\n", kIdNo}, AnswerCase{"No\n", kIdNo},
                                           AnswerCase{"maybe\n\nyes\n", kIdYes},
                                           AnswerCase{"", kIdNo}, AnswerCase{"ja\n", kIdNo}));

TEST(OkBox, IsPrintedWithItsTextAndDoesNotWait) {
  Console console("y\n");
  EXPECT_EQ(
      console.window.messageBox("Error 911!\nPlease contact your vendor!", std::nullopt, kMbOk),
      kIdOk);
  EXPECT_NE(console.out.str().find("| Error 911!\n| Please contact your vendor!\n"),
            std::string::npos);
  std::string rest;
  std::getline(console.in, rest);
  EXPECT_EQ(rest, "y");
}

TEST(MessageLoop, TurnsCommandsIntoTheFormsEvents) {
  Console console("v\ns 1\ns 7\nx\nu\ne\n");
  console.window.addDriveItem("drive 0");
  console.window.addDriveItem("drive 1");
  console.window.setControlPanelVisible(true);
  console.window.setUpdateButtonEnabled(true);
  console.window.runMessageLoop();
  EXPECT_EQ(console.form.events,
            (std::vector<std::string>{"version", "select 1", "update", "exit"}));
}

TEST(MessageLoop, OffersOnlyWhatTheWindowShows) {
  Console console("u\ne\nq\n");
  console.window.setControlPanelVisible(false);
  console.window.runMessageLoop();
  EXPECT_EQ(console.form.events, std::vector<std::string>{"close"});
  EXPECT_NE(console.out.str().find("Update is not available now."), std::string::npos);
}

TEST(MessageLoop, RefusesTheCloseCommandWithoutACloseBoxButEndsAtEndOfInput) {
  Console console("q\n");
  console.window.setCloseBox(false);
  console.window.runMessageLoop();
  EXPECT_EQ(console.form.events, std::vector<std::string>{"close"});
  EXPECT_NE(console.out.str().find("The window has no close box now."), std::string::npos);
}

TEST(MessageLoop, EndsAtOnceWhenTheRunEndedBeforeIt) {
  Console console("u\n");
  console.window.quit();
  console.window.runMessageLoop();
  EXPECT_TRUE(console.form.events.empty());
}

TEST(Progress, IsPrintedAsPlainLinesOffATerminalOnceTheWindowShows) {
  Console console("e\n");
  console.window.setStatusText("not shown yet");
  console.window.setControlPanelVisible(true);
  console.window.setExitButtonEnabled(true);
  console.form.events.clear();
  // The window shows with the loop; the update runs inside it.
  struct Update : RecordingForm {
    using RecordingForm::RecordingForm;
    Window* target = nullptr;
    void btnExitClick() override {
      target->setProgressRange(0, 90);
      target->setStatusText("Upload...");
      target->setProgressPosition(18);
      target->setProgressPosition(18);
      target->setStatusText("Update Successful");
      RecordingForm::btnExitClick();
    }
  } update(console.window);
  update.target = &console.window;
  console.window.setEventHandler(&update);
  console.window.runMessageLoop();
  const std::string out = console.out.str();
  EXPECT_EQ(out.find("status: not shown yet"), std::string::npos);
  EXPECT_NE(out.find("status: Upload...\nprogress 18/90\nstatus: Update Successful\n"),
            std::string::npos);
}

TEST(ConsoleOptions, TakeTheSimulationAndLeaveTheSwitches) {
  const auto options =
      posix::readConsoleOptions({"romlift", "/au", "--simulate=s.json", "/LFO", "--simulate2"});
  EXPECT_TRUE(options.simulate);
  EXPECT_EQ(options.scenario, "s.json");
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.programArgs,
            (std::vector<std::string>{"romlift", "/au", "/LFO", "--simulate2"}));
  EXPECT_EQ(posix::readConsoleOptions({"romlift", "--check", "--report=Out/R.json", "/report=x"})
                .programArgs,
            (std::vector<std::string>{"romlift", "/check", "/report=Out/R.json", "/report=x"}));
  const auto plain = posix::readConsoleOptions({"romlift", "--simulate", "-h"});
  EXPECT_TRUE(plain.simulate);
  EXPECT_FALSE(plain.scenario);
  EXPECT_TRUE(plain.help);
}

TEST(PosixPath, MapsWindowsPathsBelowTheCurrentDirectory) {
  EXPECT_EQ(posix::posixPath("c:\\kv\\bin\\logs\\cpeExitCode.txt"),
            "c/kv/bin/logs/cpeExitCode.txt");
  EXPECT_EQ(posix::posixPath("C:\\kv"), "c/kv");
  EXPECT_EQ(posix::posixPath("D:"), "d");
  EXPECT_EQ(posix::posixPath("/home/u/run\\Wnaspi32.dll"), "/home/u/run/Wnaspi32.dll");
  EXPECT_EQ(posix::posixPath("outfile"), "outfile");
}

}  // namespace
}  // namespace romlift::test
