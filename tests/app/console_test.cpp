// The console front end: boxes answered from the input, commands typed while the window waits,
// the progress shown as plain lines off a terminal, drive texts shown escaped, its options, and
// its path mapping.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/posix/terminal_text.h"
#include "platform/posix/windows_path.h"
#include "programs/console/console_options.h"
#include "programs/console/console_window.h"

namespace romlift::test {
namespace {

// Records the form's events; a close or Exit quits the window as the real form does.
class RecordingForm : public FormEvents {
 public:
  // Keeps the window so Exit and close can end its message loop.
  explicit RecordingForm(Window& window) : window_(window) {}
  void onDriveChosen(int index) override { events.push_back("select " + std::to_string(index)); }
  void runUpdate() override { events.push_back("update"); }
  void onVersionFieldClicked() override { events.push_back("version"); }
  // Quitting makes runMessageLoop return at once instead of reading on to the end of input.
  void onExitClicked() override {
    events.push_back("exit");
    window_.quit();
  }
  void onFormClosed() override {
    events.push_back("close");
    window_.quit();
  }
  // Timer ticks are ignored, so events holds only what the typed commands caused.
  void timerTick(FormTimer) override {}

  std::vector<std::string> events;

 private:
  Window& window_;
};

// Members are constructed in declaration order: window takes in and out by reference, and form
// takes window, so this order must stay. The false passed to window means output is not a
// terminal.
struct Console {
  explicit Console(std::string input)
      : in(std::move(input)), window(in, out, false, true), form(window) {
    // The handler is set before createForm, so no form event is missed.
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

// Answers are matched case-insensitively, with spaces and a trailing carriage return trimmed. A
// line that is no answer, such as "maybe", an empty line or "ja", is asked again. End of input
// counts as No.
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

// An OK box only prints, each text line prefixed "| ", and reads nothing; the "y" is still unread
// afterwards.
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

// "s 7" names no item among two and "x" is no command; neither causes an event. "e" ends the loop,
// so the trailing input is never read.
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

// With the panel hidden, "u" is refused with a message and "e" causes no event. "q" still closes,
// as the window has its close box.
TEST(MessageLoop, OffersOnlyWhatTheWindowShows) {
  Console console("u\ne\nq\n");
  console.window.setControlPanelVisible(false);
  console.window.runMessageLoop();
  EXPECT_EQ(console.form.events, std::vector<std::string>{"close"});
  EXPECT_NE(console.out.str().find("Update is not available now."), std::string::npos);
}

// "q" is refused without a close box. The recorded close comes from end of input, which still ends
// the loop.
TEST(MessageLoop, RefusesTheCloseCommandWithoutACloseBoxButEndsAtEndOfInput) {
  Console console("q\n");
  console.window.setCloseBox(false);
  console.window.runMessageLoop();
  EXPECT_EQ(console.form.events, std::vector<std::string>{"close"});
  EXPECT_NE(console.out.str().find("The window has no close box now."), std::string::npos);
}

// A quit before the loop starts makes it return without reading the pending "u".
TEST(MessageLoop, EndsAtOnceWhenTheRunEndedBeforeIt) {
  Console console("u\n");
  console.window.quit();
  console.window.runMessageLoop();
  EXPECT_TRUE(console.form.events.empty());
}

// Status text set before the window shows is not printed. A repeated progress position is printed
// once, as a single "progress 18/90" line between the two statuses.
TEST(Progress, IsPrintedAsPlainLinesOffATerminalOnceTheWindowShows) {
  Console console("e\n");
  console.window.setStatusText("not shown yet");
  console.window.setControlPanelVisible(true);
  console.window.setExitButtonEnabled(true);
  console.form.events.clear();
  // The window shows with the loop; the update runs inside it.
  struct Update : RecordingForm {
    using RecordingForm::RecordingForm;
    // Set after construction, because Update is built from the same window it will drive.
    Window* target = nullptr;
    void onExitClicked() override {
      target->setProgressRange(0, 90);
      target->setStatusText("Upload...");
      target->setProgressPosition(18);
      target->setProgressPosition(18);
      target->setStatusText("Update Successful");
      RecordingForm::onExitClicked();
    }
  } update(console.window);
  update.target = &console.window;
  // Replaces the handler, so the "e" command runs the simulated update inside the loop.
  console.window.setEventHandler(&update);
  console.window.runMessageLoop();
  const std::string out = console.out.str();
  EXPECT_EQ(out.find("status: not shown yet"), std::string::npos);
  EXPECT_NE(out.find("status: Upload...\nprogress 18/90\nstatus: Update Successful\n"),
            std::string::npos);
}

TEST(ConsoleOptions, TakeTheSimulationAndSpellTheSwitchesTheWindowsWay) {
  // Program switches reach programArgs in lower case, and the console's own --simulate is taken
  // out. given keeps every argument as typed.
  const auto options = posix::readConsoleOptions({"romlift", "/au", "--simulate=s.json", "/LFO"});
  EXPECT_FALSE(options.refusal);
  EXPECT_TRUE(options.simulate);
  EXPECT_EQ(options.scenario, "s.json");
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.programArgs, (std::vector<std::string>{"romlift", "/au", "/lfo"}));
  EXPECT_EQ(options.given, (std::vector<std::string>{"/au", "--simulate=s.json", "/LFO"}));
  // A place given twice, in either spelling, refuses the run: either may be the one meant.
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"romlift", "--check", "/report=x", "--report=Out/R.json"},
        std::vector<std::string>{"romlift", "--trace=a", "/trace=b"},
        std::vector<std::string>{"romlift", "--simulate=a.json", "--simulate=b.json"}}) {
    EXPECT_TRUE(posix::readConsoleOptions(twice).refusal) << twice[2];
  }
  // A value may follow as the next argument. The switches reach programArgs in a fixed order, not
  // in the order given, as the drive and battery case below also shows.
  EXPECT_EQ(posix::readConsoleOptions({"romlift", "--report", "-", "/CHECK"}).programArgs,
            (std::vector<std::string>{"romlift", "/check", "/report=-"}));
  // --simulate without "=" sets simulate with no scenario, and the following "-h" is read as help,
  // not as its value.
  const auto plain = posix::readConsoleOptions({"romlift", "--simulate", "-h"});
  EXPECT_TRUE(plain.simulate);
  EXPECT_FALSE(plain.scenario);
  EXPECT_TRUE(plain.help);
  EXPECT_FALSE(plain.aspiOnly);
  EXPECT_FALSE(plain.trace);
  for (const char* help : {"--help", "-h", "/?"}) {
    EXPECT_TRUE(posix::readConsoleOptions({"romlift", help}).help) << help;
  }
  for (const char* version : {"--version", "-V"}) {
    EXPECT_TRUE(posix::readConsoleOptions({"romlift", version}).version) << version;
  }
}

// --aspi-only and --trace are taken by the console in any spelling and case, and only "/au" is
// passed on.
TEST(ConsoleOptions, TakeTheTraceAndTheAspiOnlySwitchInAnyCase) {
  for (const char* aspiOnly : {"--aspi-only", "/aspionly", "/ASPIONLY", "/AspiOnly"}) {
    const auto options =
        posix::readConsoleOptions({"romlift", aspiOnly, "--trace=run.jsonl", "/au"});
    EXPECT_FALSE(options.refusal) << aspiOnly;
    EXPECT_TRUE(options.aspiOnly) << aspiOnly;
    EXPECT_EQ(options.trace, "run.jsonl");
    EXPECT_EQ(options.programArgs, (std::vector<std::string>{"romlift", "/au"}));
  }
  EXPECT_EQ(posix::readConsoleOptions({"romlift", "/Trace=t.jsonl"}).trace, "t.jsonl");
}

// All three spellings give the same programArgs. Two different drives are refused.
TEST(ConsoleOptions, TakeTheChosenDriveAndTheBatterySwitchInEitherSpelling) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"romlift", "--check", "--drive=/dev/sr0", "--on-battery"},
        std::vector<std::string>{"romlift", "/check", "--drive", "/dev/sr0", "/OnBattery"},
        std::vector<std::string>{"romlift", "--check", "/drive=/dev/sr0", "--onbattery"}}) {
    const auto options = posix::readConsoleOptions(args);
    EXPECT_FALSE(options.refusal) << args[2];
    EXPECT_EQ(options.programArgs,
              (std::vector<std::string>{"romlift", "/check", "/onbattery", "/drive=/dev/sr0"}));
  }
  const auto twice = posix::readConsoleOptions({"romlift", "--drive=/dev/sg1", "/drive=/dev/sg2"});
  EXPECT_TRUE(twice.refusal) << "two drives: either may be the one meant";
}

// A mistyped switch may have meant "only look": the run is refused with one line naming it.
TEST(ConsoleOptions, RefuseWhatIsNoSwitchNamingIt) {
  // Unknown words and misspelled switches are named in quotes. A switch missing its value
  // (/report=, --trace) is named as typed.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"romlift", "--chek", "/s"}, "\"--chek\""},
      {{"romlift", "--simualte"}, "\"--simualte\""},
      {{"romlift", "/s", "/aspionly2"}, "\"/aspionly2\""},
      {{"romlift", "/au1"}, "\"/au1\""},
      {{"romlift", "-x"}, "\"-x\""},
      {{"romlift", "update"}, "\"update\""},
      {{"romlift", "/report="}, "/report="},
      {{"romlift", "--trace"}, "--trace"},
  };
  for (const auto& [args, named] : cases) {
    const auto options = posix::readConsoleOptions(args);
    ASSERT_TRUE(options.refusal) << args.back();
    EXPECT_NE(options.refusal->find(named), std::string::npos) << *options.refusal;
    EXPECT_NE(options.refusal->find("romlift --help"), std::string::npos) << *options.refusal;
    // The refusal stays on one line, so a log or script sees it whole.
    EXPECT_EQ(options.refusal->find('\n'), std::string::npos);
  }
}

// Texts from a drive (its INQUIRY strings) and whatever reaches a box are shown escaped, so
// no escape sequence, carriage return or backspace of theirs reaches the terminal.
TEST(DriveTexts, ReachTheTerminalAndThePipeEscaped) {
  // Control bytes: ESC, BEL, CR, BS, byte 0x9B and DEL. The literal is split after \x9b because a
  // hex escape would otherwise take the following "2" as one more digit.
  const std::string hostile =
      "KTV\x1b]0;owned\x07 DVD\rRW\b\x9b"
      "2J\x7f";
  // Each byte outside printable ASCII appears as \x with two capital hex digits; CR appears as \r.
  const std::string shown = R"(KTV\x1B]0;owned\x07 DVD\rRW\x08\x9B2J\x7F)";
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    std::istringstream in("");
    std::ostringstream out;
    posix::ConsoleWindow window(in, out, terminal, false);
    RecordingForm form(window);
    window.setEventHandler(&form);
    window.createForm();
    window.addDriveItem(hostile);
    window.setUpdateText(hostile);
    window.setPanelText(hostile);
    window.messageBox(hostile + "\nsecond line", hostile, kMbOk);
    window.runMessageLoop();
    // Called after the loop has run, so the status line is printed in the shown window's form.
    window.setStatusText(hostile);

    // What is left once the console's own redraw sequences of its bar are taken out.
    std::string text = out.str();
    // Removes the console's own bar redraw sequences, so the check below sees only the bytes that
    // came from the texts.
    for (const std::string own : {"\x1b[K", "\r ["}) {
      for (auto at = text.find(own); at != std::string::npos; at = text.find(own)) {
        text.erase(at, own.size());
      }
    }
    EXPECT_EQ(text.find_first_of("\x1b\x07\r\b\x7f\x9b"), std::string::npos) << text;
    // The hostile text must appear escaped in each place it reaches: the box body ("| "), the box
    // title ("+--- "), the drive list, the update text, the panel, and the status line, whose
    // prefix depends on whether output is a terminal.
    for (const std::string place :
         {"| ", "+--- ", "    0  ", "Update F/W to  ", " ", terminal ? "  " : "status: "}) {
      EXPECT_NE(text.find(place + shown), std::string::npos) << place << "\n" << text;
    }
    // The newline inside the box text is not escaped; it starts a second box line with its own
    // prefix.
    EXPECT_NE(text.find("| second line\n"), std::string::npos);
  }
}

TEST(DriveTexts, EscapeEveryByteOutsidePrintableAscii) {
  // Printable ASCII, including space and "~", passes unchanged. Tab, newline and carriage return
  // become \t, \n and \r; every other byte becomes \xHH.
  EXPECT_EQ(posix::escapedText("JJX-573 1.02 ~"), "JJX-573 1.02 ~");
  EXPECT_EQ(posix::escapedText(std::string("\0\t\n\r\x1f\x7f\x80\xff", 8)),
            R"(\x00\t\n\r\x1F\x7F\x80\xFF)");
}

// Only Windows-shaped names are mapped; a POSIX name is taken as it stands, and no mapped name
// climbs out of its folder.
TEST(PosixPath, MapsOnlyWindowsShapedPaths) {
  struct Case {
    const char* windows;
    const char* posix;
  };
  // A drive letter becomes a lower-case first folder, and backslashes become slashes after a drive
  // or a leading ".\". A name without either, even one holding backslashes, is kept as typed. A
  // mapped name with a "." or ".." part yields an empty string.
  const Case cases[] = {
      {"c:\\kv\\bin\\logs\\cpeExitCode.txt", "c/kv/bin/logs/cpeExitCode.txt"},
      {"C:\\kv", "c/kv"},
      {"D:", "d"},
      {".\\Wnaspi32.dll", "./Wnaspi32.dll"},
      {"outfile", "outfile"},
      {"/home/u/run", "/home/u/run"},
      {"x\\..\\..\\Wnaspi32.dll", "x\\..\\..\\Wnaspi32.dll"},
      {"/home/u/x\\..\\..\\Wnaspi32.dll", "/home/u/x\\..\\..\\Wnaspi32.dll"},
      {".\\..\\Wnaspi32.dll", ""},
      {"c:\\kv\\..\\..\\etc", ""},
      {"c:\\.\\kv", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::posixPath(c.windows), c.posix) << c.windows;
  }
}

}  // namespace
}  // namespace romlift::test
