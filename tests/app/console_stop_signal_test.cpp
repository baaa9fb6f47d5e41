// The real console under the signals a deployment tool, a closed terminal or a person at the
// keyboard (Ctrl-C, Ctrl-\) sends. A stop request in the middle of an update must let every
// block of that drive through, touch no further drive and leave the exit code, the report and
// "outfile"; a closed output must not end the run. The scenario has the drive raise the signal
// when it takes the tenth block, so the request always arrives mid-update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "text_files.h"

namespace romlift::test {
namespace {

namespace fs = std::filesystem;

// A JJX-573 drive at "1.01" that comes back as "1.02"; `extra` is added to its keys.
std::string jjx573(int target, const std::string& extra = "") {
  return R"({"target": )" + std::to_string(target) + R"(, "vendor": "KTV",
    "product": "DVDRW JJX-573", "revision": "1.01", "familyChar": "1", "vendorQuery": true,
    "vendorProbe": true, "block7Triple": "12ED34CB56A9", "unitAttentions": 2,
    "revisionAfterFlash": "1.02")" +
         extra + "}";
}

class ConsoleSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("romlift-signals-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeScenario(const std::string& devices, const std::string& trace) {
    std::ofstream(dir_ / "scenario.json") << R"({"virtualTime": true, "trace": ")" + trace +
                                                 R"(", "adapters": [{"devices": [)" + devices +
                                                 "]}]}";
  }

  // Starts the program unattended in the test's folder; `errorFd` is its standard error, or
  // -1 for err.txt; `last` its last argument; `fileLimit` the largest file it may write.
  pid_t start(int errorFd = -1, const char* last = "--report=report.json",
              std::optional<rlim_t> fileLimit = std::nullopt) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (fileLimit) {
      const rlimit limit{*fileLimit, *fileLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = errorFd >= 0 ? errorFd : open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execl(ROMLIFT_BINARY, "romlift", "--simulate=scenario.json", "/au", "/lfo", last,
          static_cast<char*>(nullptr));
    _exit(127);
  }

  static int exitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  fs::path dir_;
};

class StopSignals : public ConsoleSignals, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignals, InTheMiddleOfAnUpdateLetEveryBlockThroughAndWriteTheCode) {
  const std::string stopAtTenthBlock =
      R"(, "faults": [{"cdb": "3B05", "nth": 10, "signal": )" + std::to_string(GetParam()) + "}]";
  writeScenario(jjx573(0) + "," + jjx573(1, stopAtTenthBlock), "trace.jsonl");
  const pid_t pid = start();
  ASSERT_GT(pid, 0);

  EXPECT_EQ(exitStatus(pid), 3010 % 256) << contents(dir_ / "err.txt");
  EXPECT_EQ(contents(dir_ / "outfile"), "3010 \n");
  // Drive 1 goes first and receives its whole image; drive 0 is never sent a block.
  std::vector<std::string> blocks;
  std::istringstream trace(contents(dir_ / "trace.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    if (line.find("\"cdb\":\"3B") != std::string::npos) blocks.push_back(line);
  }
  EXPECT_EQ(blocks.size(), 248u);
  for (const auto& line : blocks) EXPECT_NE(line.find("\"target\":1"), std::string::npos) << line;
  const std::string errors = contents(dir_ / "err.txt");
  EXPECT_NE(errors.find("romlift: stop requested"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Romlift: Stopped on request"), std::string::npos) << errors;
  EXPECT_NE(contents(dir_ / "report.json").find("\"exitCode\": 3010"), std::string::npos);
}

// Every signal that would end the program and that it may catch is a stop request: a
// deployment tool's SIGUSR1, a timer's SIGALRM, a UPS daemon's SIGPWR once killed the console
// after block 100 of 248.
INSTANTIATE_TEST_SUITE_P(HeldSignals, StopSignals,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGPWR, SIGVTALRM, SIGPROF, SIGRTMIN + 3),
                         [](const auto& param) {
                           const char* name = sigabbrev_np(param.param);
                           return name != nullptr ? std::string(name)
                                                  : "signal" + std::to_string(param.param);
                         });

// A trace that outgrows the file-size limit fails its writes; SIGXFSZ does not end the update.
TEST_F(ConsoleSignals, AFileSizeLimitDoesNotEndTheUpdate) {
  writeScenario(jjx573(0), "trace.jsonl");
  const pid_t pid = start(-1, "--trace=program-trace.jsonl", 16384);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(exitStatus(pid), 3010 % 256) << contents(dir_ / "err.txt");
  EXPECT_EQ(contents(dir_ / "outfile"), "3010 \n");
}

// A run killed in the middle (SIGKILL, which nothing holds) leaves a report that says it did not
// finish, and nothing that reads as a machine without drives.
TEST_F(ConsoleSignals, AKilledRunLeavesAReportThatDidNotFinish) {
  writeScenario(jjx573(0, R"(, "faults": [{"cdb": "3B05", "nth": 100, "signal": 9}])"),
                "trace.jsonl");
  const pid_t pid = start();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(exitStatus(pid), 1000 + SIGKILL);
  const std::string report = contents(dir_ / "report.json");
  EXPECT_NE(report.find("\"finished\": false"), std::string::npos) << report;
  EXPECT_NE(report.find("\"emptyBecause\": null"), std::string::npos) << report;
}

TEST_F(ConsoleSignals, ClosedStandardErrorDoesNotEndTheRun) {
  writeScenario(jjx573(0), "trace.jsonl");
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);  // nobody reads: every write to standard error raises SIGPIPE
  const pid_t pid = start(pipeEnds[1]);
  ASSERT_GT(pid, 0);
  close(pipeEnds[1]);

  EXPECT_EQ(exitStatus(pid), 3010 % 256);
  EXPECT_EQ(contents(dir_ / "outfile"), "3010 \n");
}

}  // namespace
}  // namespace romlift::test
