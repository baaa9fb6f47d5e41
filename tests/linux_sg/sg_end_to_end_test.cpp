// The real romlift, unchanged, on simulated drives through its SG_IO path: a preload library
// gives it the sysfs entries and sg nodes of a scenario's drives. An update and a refused block
// must reach the drive exactly as they do under --simulate (the drive's trace and its flash,
// byte for byte), and the program's own trace must show what the drive was sent and answered.
// sg_inq from sg3-utils, which nobody here wrote, reads the same drive's identification.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text_files.h"

namespace romlift::test {
namespace {

namespace fs = std::filesystem;
using Line = nlohmann::ordered_json;

std::string scenario(const std::string& extra = "") {
  return R"({"virtualTime": true, "trace": "drive-trace.jsonl", "flashDump": "dump",
  "adapters": [{"devices": [{
    "target": 0, "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
    "familyChar": "1", "vendorQuery": true, "vendorProbe": true,
    "block7Triple": "12ED34CB56A9", "unitAttentions": 2, "revisionAfterFlash": "1.02")" +
         extra + "}]}]}";
}

// The drive's trace without the times: the program waits on different clocks in the two runs.
std::vector<std::string> untimed(const fs::path& trace, bool execOnly) {
  std::vector<std::string> lines;
  for (const std::string& text : linesOf(contents(trace))) {
    Line line = Line::parse(text);
    if (execOnly && line["req"] != "exec") continue;
    line.erase("t");
    lines.push_back(line.dump());
  }
  return lines;
}

// Every file under `folder`, by relative path, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder)] = contents(entry.path());
  }
  return files;
}

// The program on its own path asks logind to hold the machine during an update; the tests' bus
// is not there, so it says so once, where the simulated machine is held.
constexpr std::string_view kNotHeld =
    "Romlift: the computer could not be held against sleep or shutdown (no system bus: No such "
    "file or directory); the update goes on: do not let it sleep or switch it off until it "
    "ends.\n";

// `errors` without the one line that says the machine could not be held, which must be there.
std::string withoutNotHeld(std::string errors) {
  const std::size_t at = errors.find(kNotHeld);
  EXPECT_NE(at, std::string::npos) << errors;
  if (at != std::string::npos) errors.erase(at, kNotHeld.size());
  return errors;
}

int exitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SgEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the preload the programs below would reach the machine's own sg nodes.
    ASSERT_TRUE(fs::is_regular_file(ROMLIFT_SG_PRELOAD));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() /
            (std::string("romlift-sg-") + info->name() + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "sg");
    fs::create_directories(root_ / "simulate");
  }
  void TearDown() override { fs::remove_all(root_); }

  void writeScenario(const std::string& text) {
    std::ofstream(root_ / "sg" / "scenario.json") << text;
    std::ofstream(root_ / "simulate" / "scenario.json") << text;
  }
  // In a sanitized build the sanitizer's runtime comes first, as it insists.
  static std::string preloads() {
    const std::string runtime = ROMLIFT_SANITIZER_RUNTIME;
    return runtime.empty() ? ROMLIFT_SG_PRELOAD : runtime + " " + ROMLIFT_SG_PRELOAD;
  }
  // The system bus named is not there, so the hold an update asks for never reaches the
  // machine's own logind.
  std::string environment() const {
    return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent LD_PRELOAD='" + preloads() +
           "' ROMLIFT_SG_SCENARIO='" + (root_ / "sg" / "scenario.json").string() +
           "' ROMLIFT_SG_OPEN_LOG='" + (root_ / "sg" / "opens.txt").string() +
           "' ROMLIFT_SG_EVENT_LOG='" + (root_ / "sg" / "events.txt").string() + "' " + machine_ +
           " ";
  }
  // romlift through SG_IO in folder sg/, with its trace in program-trace.jsonl.
  int runOnSg(const std::string& answers, const std::string& switches) {
    std::ofstream(root_ / "sg" / "answers.txt") << answers;
    return exitStatus(std::system(("cd '" + (root_ / "sg").string() + "' && " + environment() +
                                   "'" ROMLIFT_BINARY "' --trace=program-trace.jsonl " + switches +
                                   " < answers.txt > out.txt 2> err.txt")
                                      .c_str()));
  }
  // The same under --simulate in folder simulate/.
  int runSimulated(const std::string& answers, const std::string& switches) {
    std::ofstream(root_ / "simulate" / "answers.txt") << answers;
    return exitStatus(std::system(("cd '" + (root_ / "simulate").string() +
                                   "' && '" ROMLIFT_BINARY "' --simulate=scenario.json " +
                                   switches + " < answers.txt > out.txt 2> err.txt")
                                      .c_str()));
  }
  fs::path sg(const std::string& name) const { return root_ / "sg" / name; }
  fs::path simulated(const std::string& name) const { return root_ / "simulate" / name; }

  // The drive saw the same commands and holds the same flash in both runs.
  void expectSameDriveHistory() {
    const auto throughSg = untimed(sg("drive-trace.jsonl"), false);
    ASSERT_FALSE(throughSg.empty());
    EXPECT_EQ(throughSg, untimed(simulated("drive-trace.jsonl"), true));
    const auto flash = filesUnder(sg("dump"));
    const auto simulatedFlash = filesUnder(simulated("dump"));
    EXPECT_FALSE(flash.empty());
    EXPECT_EQ(flash.size(), simulatedFlash.size());
    for (const auto& [name, bytes] : simulatedFlash) {
      EXPECT_TRUE(flash.contains(name) && flash.at(name) == bytes) << name << " differs";
    }
  }

  // The program's trace of its exec requests: the drive's lines (without times) plus the
  // answers the layer gave.
  void expectProgramTraceOfTheDrivesRequests() {
    std::vector<std::string> execs;
    for (const std::string& text : linesOf(contents(sg("program-trace.jsonl")))) {
      Line line = Line::parse(text);
      if (line["req"] != "exec") continue;
      if (line["status"] == 4) {
        EXPECT_EQ(line["targetStatus"], 2) << text;
        EXPECT_EQ(line["sense"].get<std::string>().substr(0, 2), "70") << text;
      }
      if (line["dir"] == "in" && line["status"] == 1) {
        EXPECT_EQ(line["data"].get<std::string>().size(),
                  2 * std::min<std::size_t>(line["len"].get<std::size_t>(), 512))
            << text;
      }
      for (const char* extra :
           {"t", "timeout", "hostStatus", "targetStatus", "sense", "asc", "ascq", "data"}) {
        line.erase(extra);
      }
      execs.push_back(line.dump());
    }
    EXPECT_EQ(execs, untimed(sg("drive-trace.jsonl"), false));
  }

  fs::path root_;
  std::string machine_;  // further settings of the preload's machine, as environment variables
};

TEST_F(SgEndToEnd, UpdatesAFamilyDDriveThroughSgIoAsUnderSimulation) {
  writeScenario(scenario());
  ASSERT_EQ(runOnSg("y\nu\ny\n", "/lfo"), 3010 % 256)
      << contents(sg("out.txt")) << contents(sg("err.txt"));
  ASSERT_EQ(runSimulated("y\nu\ny\n", "/lfo"), 3010 % 256) << contents(simulated("out.txt"));
  EXPECT_EQ(contents(sg("outfile")), "3010 \n");
  EXPECT_NE(contents(sg("out.txt")).find("status: Update Successful"), std::string::npos);
  EXPECT_EQ(withoutNotHeld(contents(sg("err.txt"))), "");

  expectSameDriveHistory();
  expectProgramTraceOfTheDrivesRequests();
  std::size_t blocks = 0;
  for (const auto& line : linesOf(contents(sg("drive-trace.jsonl")))) {
    if (line.find("\"cdb\":\"3B05") != std::string::npos) ++blocks;
  }
  EXPECT_EQ(blocks, 248u);

  // The trace holds the drive's commands alone, each with the time-out it ran under: the first
  // command's until the package's for the firmware blocks.
  const auto programTrace = linesOf(contents(sg("program-trace.jsonl")));
  ASSERT_FALSE(programTrace.empty());
  EXPECT_EQ(Line::parse(programTrace.front())["timeout"], 7);
  for (const std::string& text : programTrace) {
    const Line line = Line::parse(text);
    EXPECT_EQ(line["req"], "exec") << text;
    if (line["cdb"].get<std::string>().starts_with("3B05")) {
      EXPECT_EQ(line["timeout"], 90) << text;
    }
  }
  // Only the drive was opened, once, as the layer opens nodes.
  EXPECT_EQ(linesOf(contents(sg("opens.txt"))),
            std::vector<std::string>{"/dev/sg1 " +
                                     std::to_string(O_RDWR | O_NONBLOCK | O_EXCL | O_CLOEXEC)});
}

TEST_F(SgEndToEnd, ARefusedBlockStopsTheUpdateAsUnderSimulation) {
  writeScenario(scenario(R"(, "faults": [{"cdb": "3B05", "nth": 2, "senseKey": 4}])"));
  const int code = runOnSg("", "/au /lfo");
  ASSERT_EQ(code, runSimulated("", "/au /lfo")) << contents(sg("err.txt"));
  EXPECT_EQ(code, 5);
  EXPECT_EQ(contents(sg("outfile")), "5 \n");
  EXPECT_EQ(withoutNotHeld(contents(sg("err.txt"))), contents(simulated("err.txt")));
  expectSameDriveHistory();
  expectProgramTraceOfTheDrivesRequests();
}

// Information block 7 read back GOOD but short, or with no data at all: through SG the kernel's
// residue shows it, and what did not come is never written back into the drive.
class ShortInfoBlock : public SgEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(ShortInfoBlock, IsNeverWrittenBack) {
  writeScenario(scenario(R"(, "faults": [{"cdb": "F30F02", "count": -1, "dataLength": )" +
                         std::to_string(GetParam()) + "}]"));
  const int code = runOnSg("", "/au /lfo");
  ASSERT_EQ(code, runSimulated("", "/au /lfo")) << contents(sg("err.txt"));
  EXPECT_EQ(withoutNotHeld(contents(sg("err.txt"))), contents(simulated("err.txt")));
  EXPECT_EQ(untimed(sg("drive-trace.jsonl"), false), untimed(simulated("drive-trace.jsonl"), true));
  expectProgramTraceOfTheDrivesRequests();
  bool read = false;
  for (const std::string& text : linesOf(contents(sg("drive-trace.jsonl")))) {
    const std::string cdb = Line::parse(text)["cdb"];
    read = read || cdb.starts_with("F30F02");
    EXPECT_FALSE(cdb.starts_with("F30F01")) << text;
  }
  EXPECT_TRUE(read);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortInfoBlock, ::testing::Values(0, 100, 127));

TEST_F(SgEndToEnd, WithoutADriveTheProgramSaysWhereItLookedAndFindsNone) {
  writeScenario(R"({"virtualTime": true, "adapters": []})");
  ASSERT_EQ(runOnSg("", "/lfo"), 0);
  EXPECT_NE(contents(sg("err.txt")).find("no CD/DVD drive to use"), std::string::npos);
  EXPECT_NE(contents(sg("out.txt")).find("No device is recognized!"), std::string::npos);
  EXPECT_EQ(contents(sg("opens.txt")), "");  // the disk at sg0 is never opened
}

TEST_F(SgEndToEnd, SgInqReadsTheSimulatedDrivesIdentification) {
  writeScenario(scenario());
  const std::string command =
      // sg_inq is not ours: what it leaves allocated at its end is its own business.
      "ASAN_OPTIONS=detect_leaks=0 " + environment() + "sg_inq /dev/sg1 > '" +
      sg("inq.txt").string() + "' 2>&1";
  ASSERT_EQ(exitStatus(std::system(command.c_str())), 0) << contents(sg("inq.txt"));
  const std::string inquiry = contents(sg("inq.txt"));
  EXPECT_NE(inquiry.find("Vendor identification: KTV"), std::string::npos) << inquiry;
  EXPECT_NE(inquiry.find("Product identification: DVDRW JJX-573"), std::string::npos) << inquiry;
  EXPECT_NE(inquiry.find("Product revision level: 1.01"), std::string::npos) << inquiry;
}

bool changesTheDrive(const std::string& cdb) {
  return cdb.starts_with("3B") || cdb == "F30F01" || cdb == "F30F80" || cdb == "F30F82";
}

// From the first command that changes the drive until the run ends, the kernel's CD-ROM driver
// is detached (so no program reading /dev/sr0, no media poll and none of the driver's own
// commands reach the drive), and it is attached again once the run is over.
TEST_F(SgEndToEnd, TheDriveIsHeldFromItsFirstChangeUntilTheRunEnds) {
  writeScenario(scenario());
  ASSERT_EQ(runOnSg("", "/au /lfo --report=report.json"), 3010 % 256) << contents(sg("err.txt"));
  // The machine's hold names the drive by its node; without logind it is not held.
  EXPECT_EQ(nlohmann::json::parse(contents(sg("report.json")))["machineHold"],
            (nlohmann::json{{"reason",
                             "writing the firmware of drive 0:0 (KTV DVDRW JJX-573, "
                             "/dev/sg1)"},
                            {"held", false},
                            {"problem", "no system bus: No such file or directory"}}));
  const std::vector<std::string> events = linesOf(contents(sg("events.txt")));
  std::vector<std::string> sysfs;
  std::size_t firstChange = events.size(), lastCommand = 0, unbound = events.size(), bound = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    std::istringstream fields(events[i]);
    std::string kind, what, cdb, attached;
    fields >> kind >> what >> cdb >> attached;
    if (kind == "write") {
      sysfs.push_back(events[i]);
      if (what.ends_with("/unbind")) unbound = i;
      if (what.ends_with("/bind")) bound = i;
      continue;
    }
    lastCommand = i;
    if (changesTheDrive(cdb) && firstChange == events.size()) firstChange = i;
    if (i > unbound && bound < unbound) {
      EXPECT_EQ(attached, "") << "the CD-ROM driver had the drive at " << events[i];
    }
  }
  EXPECT_EQ(sysfs, (std::vector<std::string>{"write /sys/block/sr0/events_poll_msecs 0",
                                             "write /sys/bus/scsi/drivers/sr/unbind 1:0:0:0",
                                             "write /sys/bus/scsi/drivers/sr/bind 1:0:0:0"}));
  EXPECT_LT(unbound, firstChange);
  EXPECT_GT(bound, lastCommand);
  EXPECT_EQ(contents(sg("err.txt")).find("romlift:"), std::string::npos) << contents(sg("err.txt"));
}

// One drive chosen by its block node: the other gets nothing once the layer has found it and
// stands in the report as not chosen; a name that matches no drive ends the run with 2 before
// any command.
TEST_F(SgEndToEnd, OnlyTheChosenDriveGetsCommands) {
  const std::string drive = R"("vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
    "familyChar": "1", "vendorQuery": true, "vendorProbe": true, "block7Triple": "12ED34CB56A9")";
  writeScenario(R"({"virtualTime": true, "adapters": [{"devices": [{"target": 0, )" + drive +
                R"(}, {"target": 1, )" + drive + "}]}]}");
  ASSERT_EQ(runOnSg("", "--check --drive=/dev/sr1 --report=report.json"), 10)
      << contents(sg("err.txt"));
  std::set<std::string> commanded;
  for (const std::string& event : linesOf(contents(sg("events.txt")))) {
    std::istringstream fields(event);
    std::string kind, node;
    fields >> kind >> node;
    if (kind == "sgio") commanded.insert(node);
  }
  EXPECT_EQ(commanded, std::set<std::string>{"sg2"});
  const auto report = nlohmann::json::parse(contents(sg("report.json")));
  ASSERT_EQ(report["drives"].size(), 1u);
  EXPECT_EQ(report["drives"][0]["deviceNode"], "/dev/sg2");
  ASSERT_EQ(report["notChosenDrives"].size(), 1u);
  EXPECT_EQ(report["notChosenDrives"][0]["deviceNode"], "/dev/sg1");
  EXPECT_EQ(report["notChosenDrives"][0]["systemAddress"], "1:0:0:0");

  fs::remove(sg("events.txt"));
  ASSERT_EQ(runOnSg("", "--check --drive=3:0:0:0"), 2);
  EXPECT_NE(contents(sg("err.txt"))
                .find("Romlift: Nothing was done: no CD/DVD drive is called 3:0:0:0 (the drives "
                      "found: /dev/sg1, /dev/sg2)."),
            std::string::npos)
      << contents(sg("err.txt"));
  EXPECT_EQ(contents(sg("events.txt")).find("sgio"), std::string::npos);
}

// A drive that is there but cannot be used is never "nothing to do": a check or an unattended
// run ends with 11, the report lists the drive with the system's address and why, and standard
// error says what to do. Nothing that changes a drive is sent.
struct UnusableCase {
  const char* name;
  const char* machine;
  const char* switches;
  const char* reason;
  const char* advice;
};

class SgUnusableDrive : public SgEndToEnd, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(SgUnusableDrive, EndsWith11AndIsReportedWithItsReason) {
  const UnusableCase& c = GetParam();
  machine_ = c.machine;
  writeScenario(scenario());
  ASSERT_EQ(runOnSg("", std::string(c.switches) + " --report=report.json /lfo"), 11)
      << contents(sg("err.txt"));
  EXPECT_EQ(contents(sg("outfile")), "11 \n");
  const std::string errors = contents(sg("err.txt"));
  EXPECT_NE(errors.find(c.advice), std::string::npos) << errors;
  const auto report = nlohmann::json::parse(contents(sg("report.json")));
  EXPECT_EQ(report["exitCode"], 11);
  EXPECT_EQ(report["drives"].size(), 0u);
  ASSERT_EQ(report["unusableDrives"].size(), 1u) << report.dump(2);
  const auto& drive = report["unusableDrives"][0];
  EXPECT_EQ(drive["reason"], c.reason);
  EXPECT_EQ(drive["vendor"], "KTV");
  EXPECT_EQ(drive["product"], "DVDRW JJX-573");
  EXPECT_EQ(drive["revision"], "1.01");
  EXPECT_EQ(drive["scsiAddress"],
            (nlohmann::json{{"host", 1}, {"channel", 0}, {"target", 0}, {"lun", 0}}));
  EXPECT_NE(errors.find(drive["message"].get<std::string>()), std::string::npos);
  for (const std::string& event : linesOf(contents(sg("events.txt")))) {
    EXPECT_FALSE(event.starts_with("write")) << event;
    std::istringstream fields(event);
    std::string kind, node, cdb;
    fields >> kind >> node >> cdb;
    EXPECT_FALSE(changesTheDrive(cdb)) << event;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SgUnusableDrive,
    ::testing::Values(UnusableCase{"BusyCheck", "ROMLIFT_SG_BUSY=sg1", "--check", "busy",
                                   "another program is using it"},
                      UnusableCase{"BusyUnattended", "ROMLIFT_SG_BUSY=sg1", "/au", "busy",
                                   "another program is using it"},
                      UnusableCase{"NoPermissionCheck", "ROMLIFT_SG_DENIED=sg1", "--check",
                                   "permission", "Run romlift as root"},
                      UnusableCase{"NoSgDriverUnattended", "ROMLIFT_SG_NO_SG=1", "/au",
                                   "noSgDriver", "modprobe sg"},
                      UnusableCase{"MountedDiscUnattended",
                                   "ROMLIFT_SG_MOUNTED='sr0=/media/my disc'", "/au", "mounted",
                                   "its disc is mounted at /media/my disc"}),
    [](const auto& param) { return std::string(param.param.name); });

// Without the sg driver a check still judges the drive, through its CD-ROM block node; a
// mounted disc does not stop a check, which changes nothing.
TEST_F(SgEndToEnd, ACheckJudgesADriveThroughItsBlockNodeOrWithItsDiscMounted) {
  writeScenario(scenario());
  for (const char* setting : {"ROMLIFT_SG_NO_SG=1", "ROMLIFT_SG_MOUNTED=sr0=/media/cd"}) {
    machine_ = setting;
    std::filesystem::remove(sg("opens.txt"));
    ASSERT_EQ(runOnSg("", "--check"), 10) << setting << contents(sg("err.txt"));
    EXPECT_NE(contents(sg("out.txt")).find("older, update pending"), std::string::npos);
  }
  EXPECT_EQ(linesOf(contents(sg("opens.txt"))),
            std::vector<std::string>{"/dev/sg1 " +
                                     std::to_string(O_RDWR | O_NONBLOCK | O_EXCL | O_CLOEXEC)});
  machine_ = "ROMLIFT_SG_NO_SG=1";
  std::filesystem::remove(sg("opens.txt"));
  ASSERT_EQ(runOnSg("", "--check"), 10);
  EXPECT_EQ(
      linesOf(contents(sg("opens.txt"))),
      std::vector<std::string>{"/dev/sr0 " + std::to_string(O_RDWR | O_NONBLOCK | O_CLOEXEC)});
  EXPECT_NE(contents(sg("err.txt")).find("modprobe sg"), std::string::npos);
}

// A stop signal while a block is in the kernel is held until the command has ended: every block
// reaches the drive exactly once, the drive is given back, and the report and outfile are
// written with the update's code.
TEST_F(SgEndToEnd, AStopSignalDuringABlockSendsNothingTwice) {
  for (const int signal : {SIGTERM, SIGQUIT}) {
    writeScenario(scenario(R"(, "faults": [{"cdb": "3B05", "nth": 20, "signal": )" +
                           std::to_string(signal) + "}]"));
    std::filesystem::remove(sg("drive-trace.jsonl"));
    std::filesystem::remove(sg("events.txt"));
    ASSERT_EQ(runOnSg("", "/au /lfo --report=report.json"), 3010 % 256)
        << signal << contents(sg("err.txt"));
    EXPECT_EQ(contents(sg("outfile")), "3010 \n");
    EXPECT_EQ(nlohmann::json::parse(contents(sg("report.json")))["exitCode"], 3010);
    EXPECT_NE(contents(sg("err.txt")).find("romlift: stop requested"), std::string::npos);
    std::set<std::string> blocks;
    std::size_t sent = 0;
    for (const auto& line : linesOf(contents(sg("drive-trace.jsonl")))) {
      if (line.find("\"cdb\":\"3B05") == std::string::npos) continue;
      ++sent;
      blocks.insert(Line::parse(line)["cdb"].get<std::string>());
    }
    EXPECT_EQ(sent, 248u) << signal;
    EXPECT_EQ(blocks.size(), 248u) << signal;
    EXPECT_NE(contents(sg("events.txt")).find("write /sys/bus/scsi/drivers/sr/bind 1:0:0:0"),
              std::string::npos);
  }
}
}  // namespace
}  // namespace romlift::test
