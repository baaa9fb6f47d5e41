// Start-up: the single instance, the switches, the report files and their modes, the order of
// the window's creation, and the exit code as the process result. The fake system loads no
// library, so every run here finds no drive and is left by the close box.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>

#include "app/program.h"
#include "fake_system.h"
#include "fake_window.h"
#include "run_rig.h"

namespace romlift::test {
namespace {

constexpr const char* kLogFile = "c:\\kv\\bin\\logs\\cpeExitCode.txt";
constexpr const char* kNoDeviceText =
    "You don't have administrator right to process.\n or No device is recognized!";

struct StartUp {
  explicit StartUp(PackageSpec setup = {}) : package(makePackage(setup)) {}

  // Runs the program with `args` after the program path; the user closes the window.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "romlift");
    window.expectMessageBox(kNoDeviceText, "Romlift", kMbOk | kMbIconInformation);
    window.onMessageLoop([](FakeWindow& w) { w.userClosesWindow(); });
    return runProgram(system, window, package, args);
  }

  FakeSystem system;
  FakeWindow window;
  std::vector<std::uint8_t> package;
};

// Attended or not, a second copy did nothing: its code says "retry", never "nothing to update".
// "outfile" may be the first copy's, and stays as it is.
TEST(StartUp, ASecondCopyBringsTheFirstForwardAndEndsWith1618TouchingNoFile) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"romlift", "/lfo"}, {"romlift", "/s", "/lfo", "/norestart"}, {"romlift", "/AU"}}) {
    StartUp startUp;
    startUp.system.runningInstance = true;
    startUp.system.files["outfile"] = "1 \n";
    std::ostringstream output, errors;
    EXPECT_EQ(runProgram(startUp.system, startUp.window, startUp.package, args, output, errors),
              kExitAnotherCopyRunning)
        << args[1];
    EXPECT_EQ(errors.str(), "Romlift: another copy is running; this one did not run.\n");
    EXPECT_EQ(startUp.system.activationTitles, std::vector<std::string>{"KTV Firmlane"});
    EXPECT_FALSE(startUp.window.formCreated);
    EXPECT_TRUE(startUp.window.callsOf("messageBox").empty());
    EXPECT_EQ(startUp.system.files, (std::map<std::string, std::string>{{"outfile", "1 \n"}}));
  }
}

TEST(StartUp, TitlesTheApplicationThenBuildsTheFormWithIdentificationBeforeTheLoop) {
  StartUp startUp;
  EXPECT_EQ(startUp.run({}), 0);
  const auto& calls = startUp.window.calls();
  const auto at = [&calls](std::string_view call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  EXPECT_LT(at("setApplicationTitle(KTV Firmlane)"), at("createForm()"));
  EXPECT_LT(at("createForm()"), at("setCaption( Romlift3M v8.61-Q)"));
  EXPECT_LT(at("messageBox(" + std::string(kNoDeviceText) + ")"), at("runMessageLoop()"));
  EXPECT_EQ(startUp.window.applicationTitle, "KTV Firmlane");
}

TEST(StartUp, ShowsTheWindowUnlessASwitchHidesIt) {
  StartUp startUp;
  startUp.run({"/lfo"});
  EXPECT_TRUE(startUp.window.callsOf("setMainWindowHidden").empty());
}

// A mistyped switch may have meant "only look" (/chek): nothing runs on a guess. A person sees a
// box; a run nobody looks at ends with the code alone and one line on the error stream.
TEST(StartUp, RefusesAnUnknownSwitchBeforeAnyDriveOrFile) {
  {
    StartUp startUp;
    startUp.window.expectMessageBox(
        "Unknown switch \"/chek\"; nothing was done. Start Romlift with /? for its switches.",
        "Romlift", kMbOk | kMbIconError);
    EXPECT_EQ(
        runProgram(startUp.system, startUp.window, startUp.package, {"romlift", "/lfo", "/chek"}),
        kExitNotStarted);
    EXPECT_FALSE(startUp.window.formCreated);
    EXPECT_TRUE(startUp.system.files.empty());
  }
  {
    StartUp startUp;
    std::ostringstream output, errors;
    EXPECT_EQ(runProgram(startUp.system, startUp.window, startUp.package,
                         {"romlift", "/s", "/report=r.json", "/chek"}, output, errors),
              kExitNotStarted);
    EXPECT_EQ(errors.str(),
              "Romlift: Unknown switch \"/chek\"; nothing was done. Start Romlift with /? for its "
              "switches.\n");
    EXPECT_FALSE(startUp.window.formCreated);
    // The report asked for is the one file written: it says the run did not go ahead, and why.
    ASSERT_EQ(startUp.system.files.size(), 1u);
    const std::string report = startUp.system.files["r.json"];
    EXPECT_NE(report.find(R"("notRun": "badArguments")"), std::string::npos) << report;
    EXPECT_NE(report.find(R"("exitCode": 2)"), std::string::npos) << report;
    EXPECT_NE(report.find(R"(Unknown switch \"/chek\")"), std::string::npos) << report;
  }
}

TEST(StartUp, ShowsTheSwitchesAndThePackageForAQuestionMark) {
  StartUp startUp;
  std::ostringstream output, errors;
  EXPECT_EQ(runProgram(startUp.system, startUp.window, startUp.package, {"romlift", "/s", "/?"},
                       output, errors),
            0);
  EXPECT_NE(output.str().find("firmware package: model "), std::string::npos);
  EXPECT_NE(output.str().find("/report=FILE"), std::string::npos);
  EXPECT_FALSE(startUp.window.formCreated);
}

// A second copy asked for a check or a report cannot give one: the caller must not read its
// silence as "nothing to do".
TEST(StartUp, ASecondCopyAskedForACheckOrAReportSaysItDidNotRun) {
  StartUp startUp;
  startUp.system.runningInstance = true;
  std::ostringstream output, errors;
  EXPECT_EQ(runProgram(startUp.system, startUp.window, startUp.package,
                       {"romlift", "/check", "/report=r.json"}, output, errors),
            kExitAnotherCopyRunning);
  EXPECT_FALSE(startUp.window.formCreated);
  const std::string report = startUp.system.files["r.json"];
  EXPECT_NE(report.find(R"("notRun": "anotherCopyRunning")"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("exitCode": 1618)"), std::string::npos) << report;
  EXPECT_NE(errors.str().find("another copy is running"), std::string::npos);
  EXPECT_EQ(runProgram(startUp.system, startUp.window, startUp.package, {"romlift", "/check"},
                       output, errors),
            kExitAnotherCopyRunning);
}

// The report's place is part of the update: one that cannot be written ends the run before any
// drive is touched, and so does a report named like "outfile" or the trace.
TEST(StartUp, RefusesAReportPlaceItCannotWriteBeforeAnyDrive) {
  {
    StartUp startUp;
    startUp.system.unwritablePaths.insert("locked/r.json");
    std::ostringstream output, errors;
    EXPECT_EQ(runProgram(startUp.system, startUp.window, startUp.package,
                         {"romlift", "/s", "/lfo", "/report=locked/r.json"}, output, errors),
              kExitNotStarted);
    EXPECT_FALSE(startUp.window.formCreated);
    EXPECT_EQ(startUp.system.files["outfile"], "2 \n");
    EXPECT_NE(errors.str().find("report locked/r.json not written"), std::string::npos);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"romlift", "/s", "/lfo", "/report=outfile"},
        std::vector<std::string>{"romlift", "/s", "/report=./t.jsonl"}}) {
    StartUp startUp;
    startUp.system.files["outfile"] = "3010 \n";
    FrontEndFacts facts;
    facts.tracePath = "t.jsonl";
    std::ostringstream output, errors;
    EXPECT_EQ(
        runProgram(startUp.system, startUp.window, startUp.package, args, output, errors, facts),
        kExitNotStarted);
    EXPECT_NE(errors.str().find("is the same file as"), std::string::npos) << errors.str();
    EXPECT_EQ(startUp.system.files["outfile"], "3010 \n");
    EXPECT_FALSE(startUp.window.formCreated);
  }
}

// On Windows the places are compared as Windows compares names, and none may be a file the run
// loads: "/report=wnaspi32.dll" would replace the layer before it is loaded.
TEST(StartUp, RefusesWindowsPlacesNamingALoadedFileOrEachOtherBeforeAnyDrive) {
  struct Row {
    std::vector<std::string> args;
    const char* trace;  // null: none
    const char* says;
  };
  const Row rows[] = {
      {{"/s", "/report=wnaspi32.dll"},
       nullptr,
       "is a file this run loads (C:\\Prog\\wnaspi32.dll)"},
      {{"/s", "/report=C:\\PROGRA~1\\Romlift\\romlift.exe:x"}, nullptr, "is a file this run loads"},
      {{"/s"}, "\\\\?\\C:\\Windows\\System32\\KERNEL32.DLL.", "is a file this run loads"},
      {{"/s", "/lfo", "/report=OUTFILE"}, nullptr, "is the same file as \"outfile\""},
      {{"/s", "/report=nul"}, "c:\\logs\\NUL.txt", "is the same file as the trace"},
  };
  for (const Row& row : rows) {
    StartUp startUp;
    startUp.system.programDir = "C:\\Prog";
    startUp.system.version = {10, 0, kPlatformWin32Nt};
    startUp.system.files["outfile"] = "3010 \n";
    FrontEndFacts facts;
    if (row.trace != nullptr) facts.tracePath = row.trace;
    facts.windowsPlaces = FrontEndFacts::WindowsPlaces{
        "C:\\Prog",
        [](const std::string& name) {
          const std::string shortName = "c:\\progra~1\\";
          return name.starts_with(shortName) ? "c:\\Program Files\\" + name.substr(shortName.size())
                                             : name;
        },
        {"C:\\Program Files\\Romlift\\romlift.exe", "C:\\windows\\system32\\kernel32.dll"}};
    std::vector<std::string> args = row.args;
    args.insert(args.begin(), "romlift");
    std::ostringstream output, errors;
    EXPECT_EQ(
        runProgram(startUp.system, startUp.window, startUp.package, args, output, errors, facts),
        kExitNotStarted)
        << args.back();
    EXPECT_NE(errors.str().find(row.says), std::string::npos) << errors.str();
    EXPECT_EQ(startUp.system.files, (std::map<std::string, std::string>{{"outfile", "3010 \n"}}));
    EXPECT_FALSE(startUp.window.formCreated);
  }
}

struct ReportCase {
  std::vector<std::string> args;
  std::uint8_t exitLogDefault;
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
};

class ReportFiles : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportFiles, HoldTheExitCodeLineWhereTheSwitchesAndThePackageSay) {
  PackageSpec setup;
  setup.exitLogDefault = GetParam().exitLogDefault;
  StartUp startUp(setup);
  startUp.system.files = GetParam().before;
  EXPECT_EQ(startUp.run(GetParam().args), 0);
  EXPECT_EQ(startUp.system.files, GetParam().after);
  if (GetParam().exitLogDefault != 0) {
    EXPECT_TRUE(startUp.system.directories.contains("c:\\kv\\bin\\logs"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    SwitchesAndDefaults, ReportFiles,
    ::testing::Values(ReportCase{{}, 0, {}, {}}, ReportCase{{"/lfo"}, 0, {}, {{"outfile", "0 \n"}}},
                      ReportCase{
                          {"/LFO", "/lfo"}, 0, {{"outfile", "3010 \nold"}}, {{"outfile", "0 \n"}}},
                      ReportCase{{}, 1, {}, {{kLogFile, "0 \n"}}},
                      ReportCase{{}, 7, {{kLogFile, "999 \n"}}, {{kLogFile, "0 \n"}}},
                      // The exit-code file takes the report; "outfile" is created and stays empty.
                      ReportCase{{"/lfo"}, 1, {}, {{"outfile", ""}, {kLogFile, "0 \n"}}}));

TEST(StartUp, EmptiesAnEarlierExitCodeFileLongBeforeWritingIt) {
  PackageSpec setup;
  setup.exitLogDefault = 1;
  StartUp startUp(setup);
  startUp.system.files[kLogFile] = "3010 \n";
  std::string duringTheRun = "not looked at";
  startUp.window.onMessageLoop([&](FakeWindow&) { duringTheRun = startUp.system.files[kLogFile]; });
  startUp.window.expectMessageBox(kNoDeviceText, "Romlift", kMbOk | kMbIconInformation);
  startUp.window.onMessageLoop([](FakeWindow& w) { w.userClosesWindow(); });
  runProgram(startUp.system, startUp.window, startUp.package, {"romlift"});
  EXPECT_EQ(duringTheRun, "");
  EXPECT_EQ(startUp.system.files[kLogFile], "0 \n");
}

class NoDirectories : public FakeSystem {
 public:
  bool createDirectories(const std::string&) override { return false; }
};

TEST(StartUp, EndsWithZeroBeforeAnyWindowWhenTheLogDirectoryCannotBeMade) {
  PackageSpec setup;
  setup.exitLogDefault = 1;
  NoDirectories system;
  FakeWindow window;
  auto package = makePackage(setup);
  EXPECT_EQ(runProgram(system, window, package, {"romlift", "/lfo"}), 0);
  EXPECT_FALSE(window.formCreated);
  EXPECT_EQ(system.files, (std::map<std::string, std::string>{{"outfile", ""}}));
}

class NoFiles : public FakeSystem {
 public:
  std::unique_ptr<TextFile> openText(const std::string&, const char*) override { return nullptr; }
};

TEST(StartUp, RunsOnWithoutAReportWhenTheFileCannotBeOpened) {
  PackageSpec setup;
  setup.exitLogDefault = 1;
  NoFiles system;
  FakeWindow window;
  auto package = makePackage(setup);
  window.expectMessageBox(kNoDeviceText, "Romlift", kMbOk | kMbIconInformation);
  window.onMessageLoop([](FakeWindow& w) { w.userClosesWindow(); });
  EXPECT_EQ(runProgram(system, window, package, {"romlift", "/lfo"}), 0);
  EXPECT_TRUE(window.messageLoopRan);
  EXPECT_TRUE(system.files.empty());
}

class FailingLoop : public FakeWindow {
 public:
  void runMessageLoop() override { throw std::runtime_error("Access violation"); }
};

TEST(StartUp, ShowsAnErrorThatEscapesTheLoopAndStillReportsTheExitCode) {
  FakeSystem system;
  FailingLoop window;
  auto package = makePackage({});
  window.expectMessageBox(kNoDeviceText, "Romlift", kMbOk | kMbIconInformation);
  window.expectMessageBox("Access violation", "KTV Firmlane", kMbOk | kMbIconError);
  EXPECT_EQ(runProgram(system, window, package, {"romlift", "/lfo"}), 0);
  EXPECT_EQ(system.files["outfile"], "0 \n");
}

}  // namespace
}  // namespace romlift::test
