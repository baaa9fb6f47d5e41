// The real console romlift started as a service script starts it: an unattended switch, no
// input, standard error captured. It must end by itself with the exit code of the outcome, its
// boxes as lines on standard error, and never draw its window or ask anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text_files.h"

namespace romlift::test {
namespace {

namespace fs = std::filesystem;

// The line that opens stderr in three of the four cases below; nothingQueued ends before it is
// written.
constexpr const char* kAdministratorLine =
    "Romlift: User is required to have Administrator rights in order to execute the firmware "
    "flash utility successfully.";

// A JJX-573 drive at `revision` on virtual time, tracing what it receives; `extra` is added to
// the device's keys.
std::string scenario(const std::string& device) {
  // Wraps one device object into a single-adapter scenario on virtual time; the trace file name is
  // relative, so it lands in the test's directory once run() changes into it.
  return R"({"virtualTime": true, "trace": "trace.jsonl", "adapters": [{"devices": [)" + device +
         "]}]}";
}

// `extra` is spliced in just before the closing brace, so it must start with a comma, as
// errorStop's `, "faults": [...]` does; revisionAfterFlash of 1.02 is the revision the drive
// reports once flashed.
std::string jjx573(const std::string& revision, const std::string& extra = "") {
  return R"({"target": 0, "vendor": "KTV", "product": "DVDRW JJX-573", "revision": ")" + revision +
         R"(", "familyChar": "1", "vendorQuery": true, "vendorProbe": true,
    "block7Triple": "12ED34CB56A9", "unitAttentions": 2, "revisionAfterFlash": "1.02")" +
         extra + "}";
}

// exitCode is the full code the program means; the shell sees only its low eight bits, while the
// outfile is expected to hold it whole.
struct ConsoleCase {
  const char* name;
  std::string scenario;
  const char* switches;
  int exitCode;
  std::vector<std::string> errorLines;
  std::size_t firmwareCommands;  // WRITE BUFFER commands the drive received
};

class ConsoleUnattended : public ::testing::TestWithParam<ConsoleCase> {
 protected:
  void SetUp() override {
    // The case name and process id keep parallel cases and concurrent test runs apart in the
    // shared temp directory.
    dir_ = fs::temp_directory_path() / ("romlift-unattended-" + std::string(GetParam().name) + "-" +
                                        std::to_string(::getpid()));
    // Clears whatever an earlier run with the same process id left behind, so stale files cannot
    // satisfy the checks.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "scenario.json") << GetParam().scenario;
  }
  void TearDown() override { fs::remove_all(dir_); }

  int run() {
    // Changing into the directory makes scenario.json, trace.jsonl and outfile resolve there;
    // standard input from /dev/null makes any question read end of input instead of waiting.
    const std::string command = "cd '" + dir_.string() +
                                "' && '" ROMLIFT_BINARY "' --simulate=scenario.json " +
                                GetParam().switches + " < /dev/null > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    // A run killed by a signal yields -1, which no case expects, so it fails the assertion.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_P(ConsoleUnattended, EndsByItselfWithTheOutcomesCodeAndItsBoxesOnStandardError) {
  const ConsoleCase& c = GetParam();
  // For 3010 the shell sees 3010 % 256 = 194; on a mismatch both captured streams are printed.
  ASSERT_EQ(run(), c.exitCode % 256) << contents(dir_ / "out.txt") << contents(dir_ / "err.txt");
  EXPECT_EQ(linesOf(contents(dir_ / "err.txt")), c.errorLines);
  // The outfile holds the untruncated code followed by a blank, e.g. "3010 \n".
  EXPECT_EQ(contents(dir_ / "outfile"), std::to_string(c.exitCode) + " \n");

  const std::string out = contents(dir_ / "out.txt");
  EXPECT_EQ(out.find("===="), std::string::npos) << "the window was drawn:\n" << out;
  EXPECT_EQ(out.find("Yes or No?"), std::string::npos) << "a question waited for input";
  EXPECT_EQ(out.find("Restart requested"), std::string::npos) << "the restart is the caller's";

  std::size_t writes = 0;
  for (const auto& line : linesOf(contents(dir_ / "trace.jsonl"))) {
    // Counts trace lines whose CDB begins with opcode 3B, WRITE BUFFER; the pattern relies on the
    // trace writing no blank after the colon.
    if (line.find("\"cdb\":\"3B") != std::string::npos) ++writes;
  }
  EXPECT_EQ(writes, c.firmwareCommands);
}

// In errorStop the second 3B05 command fails with sense key 4, so exactly two WRITE BUFFER
// commands reach the trace; each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConsoleUnattended,
    ::testing::Values(
        ConsoleCase{"updated",
                    scenario(jjx573("1.01")),
                    "/au /lfo",
                    3010,
                    {kAdministratorLine,
                     "Romlift: Update Successful. Please re-boot your computer and that all "
                     "unsaved data should be saved before rebooting the system."},
                    248},
        ConsoleCase{"nothingQueued",
                    scenario(R"({"target": 0, "vendor": "ACME", "product": "DVD-ROM XY",
                                 "revision": "2.00"})"),
                    "/S /lfo",
                    0,
                    {"Romlift: drive 0 is not updated: it does not answer the maker's vendor "
                     "commands"},
                    0},
        ConsoleCase{"sameVersion",
                    scenario(jjx573("1.02")),
                    "/sm /lfo",
                    0,
                    {kAdministratorLine,
                     "Romlift: The FW is the same as previous one. Do you want to continue?"},
                    0},
        ConsoleCase{
            "errorStop",
            scenario(jjx573("1.01", R"(, "faults": [{"cdb": "3B05", "nth": 2, "senseKey": 4}])")),
            "/au /lfo",
            5,
            {kAdministratorLine, "Error 973!!! Please contact your vendor immediately!",
             "Romlift: the drive's last answer: hardware error (sense key 4, ASC 00h, ASCQ 00h)"},
            2}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace romlift::test
