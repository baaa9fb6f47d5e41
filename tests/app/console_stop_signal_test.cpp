// The real console under the signals a deployment tool or a closed terminal sends. A stop
// request in the middle of an update must let every block of that drive through, touch no
// further drive and leave the exit code; a closed output must not end the run. The trace goes
// through a FIFO of one page, so the program cannot run far ahead of what the test has read:
// the signal is sent when the trace shows the first block, deterministically mid-update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace romlift::test {
namespace {

namespace fs = std::filesystem;

std::string jjx573(int target) {
  return R"({"target": )" + std::to_string(target) + R"(, "vendor": "KTV",
    "product": "DVDRW JJX-573", "revision": "1.01", "familyChar": "1", "vendorQuery": true,
    "vendorProbe": true, "block7Triple": "12ED34CB56A9", "unitAttentions": 2,
    "revisionAfterFlash": "1.02"})";
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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
  // -1 for err.txt.
  pid_t start(int errorFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir_.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = errorFd >= 0 ? errorFd : open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execl(ROMLIFT_BINARY, "romlift", "--simulate=scenario.json", "/au", "/lfo",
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

TEST_F(ConsoleSignals, StopInTheMiddleOfAnUpdateLetsEveryBlockThroughAndWritesTheCode) {
  writeScenario(jjx573(0) + "," + jjx573(1), "trace.fifo");
  const fs::path fifo = dir_ / "trace.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Read and write: the open does not wait for the program, and no end of file comes early.
  const int trace = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(trace, 0);
  ASSERT_GT(fcntl(trace, F_SETPIPE_SZ, 4096), 0);

  const pid_t pid = start();
  ASSERT_GT(pid, 0);
  // Readable once the program has ended (the C library's declaration of it does not link).
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  ASSERT_GE(exited, 0);

  std::string pending;
  std::vector<std::string> blocks;  // the trace lines of WRITE BUFFER commands
  bool signalled = false;
  const auto readAvailable = [&] {
    char chunk[4096];
    for (ssize_t n; (n = read(trace, chunk, sizeof chunk)) > 0;) {
      pending.append(chunk, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.find("\"cdb\":\"3B") == std::string::npos) continue;
      blocks.push_back(line);
      if (!signalled) signalled = kill(pid, SIGTERM) == 0;
    }
  };
  for (bool running = true; running;) {
    pollfd waits[2] = {{trace, POLLIN, 0}, {exited, POLLIN, 0}};
    ASSERT_GT(poll(waits, 2, -1), 0);
    readAvailable();
    running = (waits[1].revents & POLLIN) == 0;
  }
  readAvailable();
  close(exited);
  close(trace);

  EXPECT_EQ(exitStatus(pid), 3010 % 256) << contents(dir_ / "err.txt");
  EXPECT_TRUE(signalled);
  EXPECT_EQ(contents(dir_ / "outfile"), "3010 \n");
  // Drive 1 goes first and receives its whole image; drive 0 is never touched.
  EXPECT_EQ(blocks.size(), 248u);
  for (const auto& line : blocks) EXPECT_NE(line.find("\"target\":1"), std::string::npos) << line;
  const std::string errors = contents(dir_ / "err.txt");
  EXPECT_NE(errors.find("romlift: stop requested"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Romlift: Stopped on request"), std::string::npos) << errors;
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
