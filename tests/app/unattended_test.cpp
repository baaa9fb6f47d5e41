// Unattended runs, as service scripts start them: the whole program on simulated drives with a
// window that must never show and boxes that must never open. Each box is one line on the
// error stream; the run ends by itself with the exit code a deployment tool reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/program.h"
#include "app/unattended.h"
#include "run_rig.h"
#include "sim_rig.h"

namespace romlift::test {
namespace {

// The one file a successful run deletes; tests compare the simulator's traced deletions against
// it.
constexpr const char* kLibraryFile = "C:\\romlift\\Wnaspi32.dll";
// A box becomes a line with the "Romlift" caption and ": " before its text.
const std::string kAdministratorLine = "Romlift: " + std::string(kAdministratorText);
// The restart box's line break becomes a single space, as boxLine does.
constexpr const char* kRestartLine =
    "Romlift: Update Successful. Please re-boot your computer and that all unsaved data should be "
    "saved before rebooting the system.";

// The program with `args` after its path, on the simulated `devices`; the library file lies in
// the simulated program's folder.
struct UnattendedRun {
  // host is declared before system, so it is built first and ready when the initializer passes it
  // to the simulated system; reordering the members would hand system an unbuilt host.
  explicit UnattendedRun(const std::vector<nlohmann::json>& devices, PackageSpec setup = {})
      : system(host, scenarioFrom(scenarioWith(devices)), {}), package(makePackage(setup)) {}

  // The program path is put in front of the arguments, and box lines go to errors. Every run must
  // then meet the unattended rules: the window hidden, hidden before the form is created, no box
  // shown, and a quit requested without anyone acting.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "romlift");
    const int code = runProgram(system, window, package, args, errors);
    // The window was hidden before it was built and no box reached it.
    EXPECT_TRUE(window.mainWindowHidden);
    const auto& calls = window.calls();
    EXPECT_LT(std::find(calls.begin(), calls.end(), "setMainWindowHidden(true)"),
              std::find(calls.begin(), calls.end(), "createForm()"));
    EXPECT_TRUE(window.shownBoxes().empty());
    EXPECT_TRUE(window.quitRequested) << "the run must end by itself";
    return code;
  }

  // Splits the error stream into lines, with the newlines removed, so tests compare whole lines.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream text(errors.str());
    for (std::string line; std::getline(text, line);) out.push_back(line);
    return out;
  }

  // Each trace line is a JSON object; the CDBs of "exec" requests are kept in the order the drive
  // received them.
  std::vector<std::string> cdbs() {
    std::vector<std::string> out;
    for (const auto& text : system.simulator().traceLines()) {
      const auto line = nlohmann::json::parse(text);
      if (line["req"] == "exec") out.push_back(line["cdb"].get<std::string>());
    }
    return out;
  }

  // Counts commands by a hex prefix of the CDB, e.g. "3B05" or just "3B".
  std::size_t countStartingWith(std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& cdb : cdbs()) {
      if (cdb.starts_with(prefix)) ++n;
    }
    return n;
  }

  // Declaration order matters: host must come before system, see the constructor.
  FakeSystem host;
  sim::SimSystem system;
  FakeWindow window;
  std::vector<std::uint8_t> package;
  std::ostringstream errors;
};

// The parameter is the argument list after the program path.
class UnattendedUpdate : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UnattendedUpdate, FlashesTheQueuedDriveAndLeavesTheRestartToTheCaller) {
  PackageSpec setup;
  // With no arguments the package default turns unattended on; with a switch the default is 0, so
  // the switch alone must do it.
  setup.unattendedDefault = GetParam().empty() ? 1 : 0;
  UnattendedRun run(std::vector{jjx573Drive()}, setup);
  // 3010 marks success with a restart still due. The run never asks for the restart or for
  // privileges, deletes only the library file, and frees the library once. 248 times 8 KiB equals
  // the default uploadLength of 0x1F0000.
  EXPECT_EQ(run.run(GetParam()), 3010);
  EXPECT_EQ(run.lines(), (std::vector<std::string>{kAdministratorLine, kRestartLine}));
  EXPECT_EQ(run.countStartingWith("3B05"), 248u) << "the whole firmware went to the drive";
  EXPECT_EQ(run.system.restartRequests, 0);
  EXPECT_EQ(run.system.privilegeRequests, 0);
  EXPECT_EQ(tracedDeletions(run.system.simulator()), std::vector<std::string>{kLibraryFile});
  EXPECT_EQ(run.system.libraryFrees, 1);
}

// Any of the three switches, whatever their case, or the package's default without a switch.
INSTANTIATE_TEST_SUITE_P(Starts, UnattendedUpdate,
                         ::testing::Values(std::vector<std::string>{"/au"},
                                           std::vector<std::string>{"/S"},
                                           std::vector<std::string>{"/sm", "/norestart"},
                                           std::vector<std::string>{}));

// "/lfo" writes the exit code, a blank and a newline to the host file named "outfile".
TEST(Unattended, WritesTheExitCodeOfAnUpdateToTheReportFile) {
  UnattendedRun run(std::vector{jjx573Drive()});
  EXPECT_EQ(run.run({"/s", "/lfo"}), 3010);
  EXPECT_EQ(run.host.files["outfile"], "3010 \n");
}

// name also becomes the test's name, through the lambda at the end of the instantiation.
struct NoUpdateCase {
  const char* name;
  std::vector<nlohmann::json> devices;
  std::vector<std::string> lines;
};

class NoUpdate : public ::testing::TestWithParam<NoUpdateCase> {};

// Nobody sees the drive list: each drive's reason for being left out is a line of its own.
TEST_P(NoUpdate, EndsAtOnceWithZeroSaysWhyAndSendsNoFirmware) {
  // Code 0 with no "3B" command, no close box change and no deletion shows the update was never
  // started.
  UnattendedRun run(GetParam().devices);
  EXPECT_EQ(run.run({"/au"}), 0);
  EXPECT_EQ(run.lines(), GetParam().lines);
  EXPECT_EQ(run.countStartingWith("3B"), 0u);
  EXPECT_TRUE(run.window.callsOf("setCloseBox").empty()) << "the update never started";
  EXPECT_TRUE(tracedDeletions(run.system.simulator()).empty());
}

// With no drive, or only a drive that fails VENDOR QUERY, nothing is offered and the administrator
// line never comes; in noneQueued, drive 1 is offered first, so that line precedes the two
// refusals.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoUpdate,
    ::testing::Values(
        NoUpdateCase{"noDrive",
                     {},
                     {"Romlift: You don't have administrator right to process. or No device is "
                      "recognized!"}},
        NoUpdateCase{"noCompatibleDrive",
                     {plainDrive(0)},
                     {"Romlift: drive 0 is not updated: it does not answer the maker's vendor "
                      "commands"}},
        // Offered for its answer to VENDOR QUERY, then left out when VENDOR PROBE fails.
        NoUpdateCase{"noneQueued",
                     {plainDrive(0),
                      [] {
                        // A JJX-573 drive at target 1 whose VENDOR PROBE fails.
                        nlohmann::json drive = jjx573Drive(1);
                        drive["vendorProbe"] = false;
                        return drive;
                      }()},
                     {kAdministratorLine,
                      "Romlift: drive 0 is not updated: it does not answer the maker's vendor "
                      "commands",
                      "Romlift: drive 1 is not updated: it does not answer the maker's vendor "
                      "commands"}}),
    [](const auto& test) { return std::string(test.param.name); });

// A drive revision and the question it raises against the package's version "1.02".
struct VersionCase {
  const char* revision;
  const char* question;
};

class NoReinstall : public ::testing::TestWithParam<VersionCase> {};

// An unattended run answers the same-or-older question No (see unattendedAnswer), so the run ends
// with 0, nothing is written and the library file stays.
TEST_P(NoReinstall, AnswersTheVersionQuestionNoAndLeavesTheDriveAlone) {
  nlohmann::json drive = jjx573Drive();
  drive["revision"] = GetParam().revision;
  UnattendedRun run(std::vector{drive});
  EXPECT_EQ(run.run({"/au"}), 0);
  EXPECT_EQ(run.lines(), (std::vector<std::string>{
                             kAdministratorLine, "Romlift: " + std::string(GetParam().question)}));
  // The revision read again is the last the drive saw.
  EXPECT_EQ(run.cdbs().back(), "1200000060C0000000000000");
  EXPECT_EQ(run.countStartingWith("3B"), 0u);
  EXPECT_TRUE(tracedDeletions(run.system.simulator()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, NoReinstall,
    ::testing::Values(
        VersionCase{"1.02", "The FW is the same as previous one. Do you want to continue?"},
        VersionCase{"1.03", "The FW is older than previous one. Do you want to continue?"}));

// The third "3B05" command fails with sense key 4, so exactly three are sent. Stop 973 keeps its
// code 5, the report file gets "5 \n", the library file is not deleted and no restart is asked
// for.
TEST(Unattended, AnErrorStopKeepsItsCodeAndWritesItsTextOnOneLine) {
  nlohmann::json drive = jjx573Drive();
  drive["faults"] = {{{"cdb", "3B05"}, {"nth", 3}, {"senseKey", 4}}};
  UnattendedRun run(std::vector{drive});
  EXPECT_EQ(run.run({"/sm", "/lfo"}), 5);
  // The failure's box is followed by the drive's answer in words.
  EXPECT_EQ(run.lines(),
            (std::vector<std::string>{
                kAdministratorLine, "Error 973!!! Please contact your vendor immediately!",
                "Romlift: the drive's last answer: hardware error (sense key 4, ASC 00h, ASCQ "
                "00h)"}));
  EXPECT_EQ(run.countStartingWith("3B05"), 3u);
  EXPECT_EQ(run.host.files["outfile"], "5 \n");
  EXPECT_TRUE(tracedDeletions(run.system.simulator()).empty());
  EXPECT_EQ(run.system.restartRequests, 0);
}

// The "Time Out" box of the long wait, raised while the drive programs past the time limit,
// must not open either: a box nobody answers would hold the service script for ever.
TEST(Unattended, AProgrammingPastTheTimeLimitWritesTimeOutAndGoesOnToTheCheck) {
  // The ZJX-962 package and drive, with programming set to 95 000 ms and allowed to overrun its
  // time-out by 10 000 ms.
  PackageSpec setup;
  setup.model = "ZJX-962";
  nlohmann::json drive = jjx573Drive();
  drive["product"] = "DVDRW ZJX-962";
  drive["programMs"] = 95'000;
  drive["timeoutOverrunMs"] = 10'000;  // the layer lets it run past its time-out
  UnattendedRun run(std::vector{drive}, setup);
  // The Time Out box is only a line, with its caption before its text, and the run still reaches
  // the check and ends with 3010. 62 times 0x8000 equals the default uploadLength of 0x1F0000.
  EXPECT_EQ(run.run({"/s"}), 3010);
  EXPECT_EQ(run.lines(),
            (std::vector<std::string>{kAdministratorLine, "OK: Time Out", kRestartLine}));
  EXPECT_EQ(run.countStartingWith("F30F82"), 62u);
  EXPECT_EQ(run.system.restartRequests, 0);
}

// Inquiry fails 4 times after the flash; the run ends with 5, the drive's not-ready sense follows
// the box line, and the library file is kept.
TEST(Unattended, ADriveThatDoesNotComeBackEndsTheRunWithoutTheRestartQuestion) {
  nlohmann::json drive = jjx573Drive();
  drive["inquiryFailsAfterFlash"] = 4;
  UnattendedRun run(std::vector{drive});
  EXPECT_EQ(run.run({"/au"}), 5);
  EXPECT_EQ(
      run.lines(),
      (std::vector<std::string>{
          kAdministratorLine, "Flash may error, please close this window and restart your system!",
          "Romlift: the drive's last answer: not ready: becoming ready (sense key 2, ASC "
          "04h, ASCQ 01h)"}));
  EXPECT_TRUE(tracedDeletions(run.system.simulator()).empty());
}

// The package and the drive both name JJX-999; the run ends with the "not judged" code and its
// last line is the model refusal, with nothing written.
TEST(Unattended, AModelOutsideEveryFamilyEndsTheRunInsteadOfWaitingForAPerson) {
  PackageSpec setup;
  setup.model = "JJX-999";
  nlohmann::json drive = jjx573Drive();
  drive["product"] = "DVDRW JJX-999";
  UnattendedRun run(std::vector{drive}, setup);
  // As a check says: the drive could not be judged for this package.
  EXPECT_EQ(run.run({"/au"}), update::kExitCheckNotJudged);
  const auto lines = run.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Not support this Model! Please contact your vendor!");
  EXPECT_EQ(run.countStartingWith("3B"), 0u);
}

// A package of 100 zero bytes on the plain fake system, no simulator: the run ends with 0 and its
// one line carries no "Romlift: " prefix.
TEST(Unattended, ADamagedPackageIsReportedOnTheErrorStream) {
  FakeSystem system;
  FakeWindow window;
  std::vector<std::uint8_t> damaged(100);
  std::ostringstream errors;
  EXPECT_EQ(runProgram(system, window, damaged, {"romlift", "/au"}, errors), 0);
  EXPECT_TRUE(window.shownBoxes().empty());
  EXPECT_EQ(errors.str(), "The firmware package of this program is damaged.\n");
}

// A box's text and optional caption, and the single line expected from them.
struct LineCase {
  std::string text;
  std::optional<std::string> caption;
  std::string line;
};

class BoxLine : public ::testing::TestWithParam<LineCase> {};

// The string_view points into the parameter, which stays alive for the whole test.
TEST_P(BoxLine, PutsTheCaptionFirstAndTheTextOnOneLine) {
  const LineCase& c = GetParam();
  const std::optional<std::string_view> caption =
      c.caption ? std::optional<std::string_view>(*c.caption) : std::nullopt;
  EXPECT_EQ(app::boxLine(c.text, caption), c.line);
}

// Line breaks, blank lines and "\r\n" collapse to one space ("a\n\n b\r\n" gives "a b"), trailing
// blanks of text and caption are dropped, and an empty text with a caption still gives "Romlift:
// ".
INSTANTIATE_TEST_SUITE_P(
    Lines, BoxLine,
    ::testing::Values(LineCase{"Error 911!\nPlease contact your vendor!", std::nullopt,
                               "Error 911! Please contact your vendor!"},
                      LineCase{"The device does not match with this FW !!! ", std::nullopt,
                               "The device does not match with this FW !!!"},
                      LineCase{"Update Successful.\nPlease re-boot", "Romlift ",
                               "Romlift: Update Successful. Please re-boot"},
                      LineCase{"a\n\n b\r\n", "", "a b"}, LineCase{"", "Romlift", "Romlift: "}));

// Only the administrator and restart questions get Yes; same or older firmware and a question
// without a message get No, and an OK-only box is answered OK.
TEST(UnattendedAnswer, SaysYesOnlyToTheAdministratorAndRestartQuestions) {
  using update::Message;
  const std::uint32_t question = kMbYesNo | kMbIconInformation;
  EXPECT_EQ(app::unattendedAnswer(Message::administrator, question), kIdYes);
  EXPECT_EQ(app::unattendedAnswer(Message::restart, question), kIdYes);
  EXPECT_EQ(app::unattendedAnswer(Message::sameFirmware, question), kIdNo);
  EXPECT_EQ(app::unattendedAnswer(Message::olderFirmware, question), kIdNo);
  EXPECT_EQ(app::unattendedAnswer(std::nullopt, kMbYesNo), kIdNo);
  EXPECT_EQ(app::unattendedAnswer(Message::administrator, kMbOk), kIdOk);
}

}  // namespace
}  // namespace romlift::test
