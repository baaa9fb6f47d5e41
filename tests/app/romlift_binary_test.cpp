// The real romlift program on a scenario file, answered through standard input: its exit
// status, the exit-code report and the simulator's trace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "text_files.h"

namespace romlift::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScenario = R"({
  "virtualTime": true,
  "trace": "trace.jsonl",
  "adapters": [{"devices": [{
    "target": 0, "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
    "familyChar": "1", "vendorQuery": true, "vendorProbe": true,
    "block7Triple": "12ED34CB56A9", "unitAttentions": 2, "revisionAfterFlash": "1.02"}]}]
})";

class RomliftBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           (std::string("romlift-binary-") + info->name() + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "scenario.json") << kScenario;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs romlift in the test's folder with `answers` as its input; returns the exit status.
  int run(const std::string& answers, const std::string& switches) {
    std::ofstream(dir_ / "answers.txt") << answers;
    const std::string command = "cd '" + dir_.string() +
                                "' && '" ROMLIFT_BINARY "' --simulate=scenario.json " + switches +
                                " < answers.txt > console.txt 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) { return contents(dir_ / name); }

  fs::path dir_;
};

TEST_F(RomliftBinary, UpdatesTheDriveAndReportsTheExitCodeOfARestart) {
  std::ofstream(dir_ / "Wnaspi32.dll") << "a host file";
  ASSERT_EQ(run("y\nu\ny\n", "/lfo"), 3010 % 256) << file("console.txt");
  EXPECT_EQ(file("outfile"), "3010 \n");
  // The simulated machine's restart step deletes the layer in its program folder, in the trace
  // only: a Linux run deletes no file of the host.
  EXPECT_EQ(file("Wnaspi32.dll"), "a host file");
  EXPECT_NE(file("trace.jsonl").find(R"("req":"delete_file","path":"C:\\romlift\\Wnaspi32.dll")"),
            std::string::npos);
  const std::string console = file("console.txt");
  EXPECT_NE(console.find("status: Update Successful"), std::string::npos);
  EXPECT_NE(console.find("Restart requested"), std::string::npos);

  const std::string trace = file("trace.jsonl");
  std::istringstream lines(trace);
  int blocks = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"cdb\":\"3B05") != std::string::npos) ++blocks;
  }
  EXPECT_EQ(blocks, 248);

  // On virtual time every run sends the same requests at the same times.
  fs::remove(dir_ / "trace.jsonl");
  ASSERT_EQ(run("y\nu\ny\n", "/lfo"), 3010 % 256);
  EXPECT_EQ(file("trace.jsonl"), trace);
}

TEST_F(RomliftBinary, WithNoRestartDoesAllButRequestTheRestart) {
  ASSERT_EQ(run("y\nu\nyes\n", "/NoRestart /LFO"), 3010 % 256) << file("console.txt");
  EXPECT_EQ(file("outfile"), "3010 \n");
  EXPECT_EQ(file("console.txt").find("Restart requested"), std::string::npos);
}

TEST_F(RomliftBinary, EndOfInputAnswersNoAndClosesTheWindow) {
  ASSERT_EQ(run("y\nu\n", "/lfo"), 0) << file("console.txt");
  EXPECT_EQ(file("outfile"), "0 \n");
  EXPECT_NE(file("trace.jsonl").find("\"cdb\":\"3B05"), std::string::npos);
}

TEST_F(RomliftBinary, LeavesAReportFileBehindALinkAlone) {
  std::ofstream(dir_ / "victim") << "keep";
  fs::create_symlink(dir_ / "victim", dir_ / "outfile");
  ASSERT_EQ(run("y\nu\n", "/lfo"), 0) << file("console.txt");
  EXPECT_EQ(file("victim"), "keep");
  EXPECT_TRUE(fs::is_symlink(dir_ / "outfile"));
  EXPECT_NE(file("console.txt").find("outfile: not written: is a symbolic link"), std::string::npos)
      << file("console.txt");
}

// What the scenario names to write, and the scenario file itself, are checked before the run:
// one line says what is wrong, and the run does not start.
TEST_F(RomliftBinary, RefusesAScenarioItCannotFollowBeforeTheRun) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir_ / "folder");
  struct Case {
    const char* name;
    std::string scenario;  // the file's text, or a path to read when it starts with '/'
    const char* error;
  };
  const Case cases[] = {
      {"trace on a device", R"({"trace": "/dev/full"})", "trace /dev/full: is not a regular file"},
      {"trace on a FIFO", R"({"trace": "fifo"})", "fifo: is not a regular file"},
      {"trace on a folder", R"({"trace": "folder"})", "folder: is a folder"},
      {"trace in a missing folder", R"({"trace": "missing/trace.jsonl"})",
       "trace.jsonl: its folder does not exist"},
      {"dump on a file", R"({"flashDump": "/dev/full"})", "flash dump /dev/full: is not a folder"},
      {"endless scenario", "/dev/zero", "a scenario file holds at most 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string scenario = c.scenario;
    if (scenario.front() != '/') {
      std::ofstream(dir_ / "bad.json") << scenario;
      scenario = "bad.json";
    }
    const std::string command = "cd '" + dir_.string() +
                                "' && '" ROMLIFT_BINARY "' --simulate=" + scenario +
                                " /lfo < /dev/null > console.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string console = file("console.txt");
    EXPECT_NE(console.find(c.error), std::string::npos) << console;
    EXPECT_EQ(console.find('\n'), console.size() - 1) << console;
    EXPECT_FALSE(fs::exists(dir_ / "outfile"));
  }
}

// The ASPI library only, as before drives were reached directly: Linux has none. (Without
// this switch the console would look for the machine's real drives.)
TEST_F(RomliftBinary, AspiOnlyFindsNoDriveAndSaysHowToSimulate) {
  std::ofstream(dir_ / "answers.txt") << "";
  const std::string command = "cd '" + dir_.string() +
                              "' && '" ROMLIFT_BINARY
                              "' /AspiOnly /lfo < answers.txt > console.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file("outfile"), "0 \n");
  const std::string console = file("console.txt");
  EXPECT_NE(console.find("ASPI library only"), std::string::npos);
  EXPECT_NE(console.find("romlift --simulate"), std::string::npos);
  EXPECT_NE(console.find("No device is recognized!"), std::string::npos);
}

// --trace writes the program's requests whichever layer answers, here the simulated library:
// the simulator's own lines plus the answers. The simulated machine also records the restart
// step's file deletion, which is no request to the layer.
TEST_F(RomliftBinary, TraceRecordsEveryRequestOfASimulatedRun) {
  ASSERT_EQ(run("y\nu\ny\n", "/lfo --trace=program.jsonl"), 3010 % 256) << file("console.txt");
  std::istringstream drive(file("trace.jsonl"));
  std::istringstream program(file("program.jsonl"));
  std::size_t lines = 0;
  // Each line is the simulator's, on the same clock, with the drive's answers added at its end.
  for (std::string expected, traced; std::getline(drive, expected);) {
    if (expected.find(R"("req":"delete_file")") != std::string::npos) continue;
    ASSERT_TRUE(std::getline(program, traced)) << "line " << lines;
    EXPECT_EQ(traced.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
    ++lines;
  }
  EXPECT_GT(lines, 248u);
  std::string extra;
  EXPECT_FALSE(std::getline(program, extra)) << extra;
}

}  // namespace
}  // namespace romlift::test
