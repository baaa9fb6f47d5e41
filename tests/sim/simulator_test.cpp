// The simulated layer as a whole: trace lines, injected faults, requests it must refuse, and
// the routing of the plain entry points to the simulator of the running test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/aspi_route.h"
#include "sim_machine.h"

namespace romlift::sim {
namespace {

// One drive at target 3 on adapter 0. Its commandMs of 5 is why the later exec line in the trace
// is stamped 5.
constexpr const char* kOneDrive =
    R"({"virtualTime": true, "adapters": [{ "maxTargets": 8, "devices": [{ "target": 3,
        "vendor": "KTV", "commandMs": 5 }] }]})";

// Each kind of request leaves exactly one line, and the lines are compared as whole strings, so
// field order matters too.
TEST(SimulatorTrace, OneLinePerRequestInTheAgreedForm) {
  SimMachine m(kOneDrive);
  m.simulator.getSupportInfo();
  aspi::SRB_HAInquiry ha{};
  ha.SRB_Cmd = aspi::SC_HA_INQUIRY;
  m.simulator.sendCommand(&ha);
  aspi::SRB_GDEVBlock dev{};
  dev.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  dev.SRB_Target = 3;
  m.simulator.sendCommand(&dev);
  aspi::SRB_GetSetTimeouts timeouts{};
  timeouts.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  timeouts.SRB_Flags = aspi::SRB_DIR_OUT;
  timeouts.SRB_Target = 3;
  // In half-seconds; the trace repeats the 14 and the drive keeps it as timeoutHalfSeconds.
  timeouts.SRB_Timeout = 14;
  m.simulator.sendCommand(&timeouts);
  std::vector<std::uint8_t> data(96);
  m.exec(0, 3, "120000006000000000000000", aspi::SRB_DIR_IN, data);
  const std::string check = "123456789";  // the standard CRC-32 check value is cbf43926
  std::vector<std::uint8_t> sent(check.begin(), check.end());
  // Opcode 3B with mode 05 sends 9 bytes out (bytes 6 to 8 of the CDB hold the length), so the
  // trace adds the data's CRC-32.
  m.exec(0, 3, "3B0500000000000009000000", aspi::SRB_DIR_OUT, sent);

  // Only outgoing data gets a crc32 field. dev_type reports 5 for the drive because the scenario
  // gives it no type of its own.
  EXPECT_EQ(
      m.simulator.traceLines(),
      (std::vector<std::string>{
          R"({"t":0,"req":"support","adapters":1,"status":1})",
          R"({"t":0,"req":"ha_inquiry","ha":0,"status":1,"maxTargets":8})",
          R"({"t":0,"req":"dev_type","ha":0,"target":3,"lun":0,"status":1,"type":5})",
          R"({"t":0,"req":"timeouts","ha":0,"target":3,"lun":0,"timeout":14,"status":1})",
          R"({"t":0,"req":"exec","ha":0,"target":3,"lun":0,"cdb":"120000006000000000000000","dir":"in","len":96,"status":1,"senseKey":0})",
          R"({"t":5,"req":"exec","ha":0,"target":3,"lun":0,"cdb":"3B0500000000000009000000","dir":"out","len":9,"crc32":"cbf43926","status":1,"senseKey":0})"}));
  EXPECT_EQ(m.simulator.drive(0, 3)->timeoutHalfSeconds, 14u);
}

TEST(SimulatorTrace, AppendsToTheFileNamedRelativeToTheScenario) {
  // A fresh folder, so lines left by an earlier run cannot add to the count below.
  const auto folder = std::filesystem::path(::testing::TempDir()) / "romlift-trace-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  {
    std::ofstream scenario(folder / "scenario.json");
    // The trace name is relative, and it is resolved against the scenario file's folder, not the
    // working directory.
    scenario << R"({"virtualTime": true, "trace": "trace.jsonl", "adapters": [{}]})";
  }
  std::string error;
  auto scenario = loadScenarioFile((folder / "scenario.json").string(), error);
  ASSERT_TRUE(scenario) << error;
  // Two simulators in turn over the same scenario. Exactly two identical lines show that the
  // second appended rather than truncating the file.
  for (int run = 0; run < 2; ++run) {
    VirtualClock clock;
    Simulator simulator(*scenario, clock);
    simulator.getSupportInfo();
  }
  std::ifstream in(folder / "trace.jsonl");
  std::string a;
  std::string b;
  std::string c;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_FALSE(std::getline(in, c));
  EXPECT_EQ(a, R"({"t":0,"req":"support","adapters":1,"status":1})");
  EXPECT_EQ(b, a);
  std::filesystem::remove_all(folder);
}

// A trace or dump place that cannot be written is a problem before the run, and one where a
// FIFO stands never blocks: nothing there is opened.
TEST(SimulatorOutputs, PlacesThatCannotBeWrittenAreReportedAtStart) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "romlift-output-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "folder");
  // mkfifo fails if the name exists; the remove_all above makes each run start empty.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
  std::ofstream(folder / "file") << "x";
  struct Case {
    const char* name;
    std::string key;
    std::string path;
    std::string problem;  // empty: none
  };
  // A trace must be a regular file, or a new one in an existing folder. A flash dump must be a
  // folder, and a missing one is created with its parents.
  const Case cases[] = {
      {"trace: a new file", "trace", "new.jsonl", ""},
      {"trace: a folder", "trace", "folder",
       "trace " + (folder / "folder").string() + ": is a folder"},
      {"trace: a device", "trace", "/dev/full", "trace /dev/full: is not a regular file"},
      {"trace: a FIFO", "trace", "fifo",
       "trace " + (folder / "fifo").string() + ": is not a regular file"},
      {"trace: in a missing folder", "trace", "missing/trace.jsonl",
       "trace " + (folder / "missing/trace.jsonl").string() + ": its folder does not exist"},
      {"dump: a folder", "flashDump", "folder", ""},
      {"dump: a new folder", "flashDump", "made/below", ""},
      {"dump: a file", "flashDump", "file",
       "flash dump " + (folder / "file").string() + ": is not a folder"},
      {"dump: a device", "flashDump", "/dev/full", "flash dump /dev/full: is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The scenario file is rewritten for each case. Relative paths resolve against folder, while
    // /dev/full stays absolute.
    std::ofstream(folder / "scenario.json")
        << R"({"virtualTime": true, ")" << c.key << R"(": ")" << c.path << R"(", "adapters": []})";
    std::string error;
    auto scenario = loadScenarioFile((folder / "scenario.json").string(), error);
    ASSERT_TRUE(scenario) << error;
    VirtualClock clock;
    Simulator simulator(std::move(*scenario), clock);
    // The problem is known right after construction, before any request is made.
    EXPECT_EQ(simulator.setupProblem(), c.problem);
    simulator.getSupportInfo();
    EXPECT_EQ(simulator.traceLines().size(), 1u);  // kept in memory whatever the file
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / "made/below"));
  // 48 bytes: the 47-character support line and its newline, written only by the first case, since
  // no other case names new.jsonl.
  EXPECT_EQ(std::filesystem::file_size(folder / "new.jsonl"), 48u);
  std::filesystem::remove_all(folder);
}

TEST(SimulatorOutputs, ScenarioFileIsReadUpToItsLimit) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "romlift-size-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string object = R"({"virtualTime": true})";
  const auto write = [&](const std::string& name, std::size_t size) {
    // Pads the JSON object with spaces up to exactly size bytes, so size must be at least the
    // object's length.
    std::ofstream(folder / name) << object << std::string(size - object.size(), ' ');
    return (folder / name).string();
  };
  std::string error;
  // A file of exactly the limit is accepted; one byte more is refused with the limit in the
  // message.
  EXPECT_TRUE(loadScenarioFile(write("largest.json", kMaxScenarioSize), error)) << error;
  const std::string tooLarge = write("too-large.json", kMaxScenarioSize + 1);
  EXPECT_FALSE(loadScenarioFile(tooLarge, error));
  EXPECT_EQ(error, tooLarge + ": a scenario file holds at most 1048576 bytes");
  // Endless input ends at the limit too.
  EXPECT_FALSE(loadScenarioFile("/dev/zero", error));
  EXPECT_EQ(error, "/dev/zero: a scenario file holds at most 1048576 bytes");
  std::filesystem::remove_all(folder);
}

TEST(SimulatorTrace, MissingScenarioFileIsAnError) {
  std::string error;
  EXPECT_FALSE(loadScenarioFile("/nonexistent/romlift/scenario.json", error));
  EXPECT_EQ(error, "cannot read scenario file /nonexistent/romlift/scenario.json");
}

// fault is spliced into the scenario's faults array as raw JSON text.
struct FaultCase {
  const char* name;
  const char* fault;
  std::vector<int> failing;  // which of six matching commands fail (1-based)
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class SimulatorFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SimulatorFaults, FailTheChosenMatchingCommands) {
  SimMachine m(std::string(R"({"virtualTime": true, "adapters": [{ "devices": [{
      "vendorProbe": true, "faults": [)") +
               GetParam().fault + "] }] }]}");
  std::vector<int> failing;
  // Six rounds, each sending a TEST UNIT READY and then the vendor command carrying the round
  // number as its one byte. Only the vendor commands are counted as matches.
  for (int i = 1; i <= 6; ++i) {
    // A command that does not match in between does not count.
    EXPECT_EQ(m.none("000000000000000000000000").status, aspi::SS_COMP);
    const Answer a =
        m.out("F30F82000000000000010000", std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
    // A round that fails must fail the way the fault says, with an error status and sense key 3.
    if (a.status != aspi::SS_COMP) {
      EXPECT_EQ(a.status, aspi::SS_ERR);
      EXPECT_EQ(a.senseKey, 0x03);
      failing.push_back(i);
    }
  }
  EXPECT_EQ(failing, GetParam().failing);
}

// nth counts matching commands from 1, and count is how many fail from there, -1 meaning all the
// rest. cdb is a prefix matched without regard to letter case, as the lowercase case shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorFaults,
    ::testing::Values(
        FaultCase{"Third", R"({ "cdb": "F30F82", "nth": 3, "count": 1, "senseKey": 3 })", {3}},
        FaultCase{"SecondAndThird",
                  R"({ "cdb": "f30f82", "nth": 2, "count": 2, "senseKey": 3 })",
                  {2, 3}},
        FaultCase{"FromFourthOn",
                  R"({ "cdb": "F30F", "nth": 4, "count": -1, "senseKey": 3 })",
                  {4, 5, 6}},
        FaultCase{"WholeCdbMatches",
                  R"({ "cdb": "F30F82000000000000010000", "nth": 6, "senseKey": 3 })",
                  {6}},
        FaultCase{"OtherPrefixNeverMatches", R"({ "cdb": "F30F83", "senseKey": 3 })", {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SimulatorFaults, SlowCommandAnswersLate) {
  SimMachine m(R"({"virtualTime": true, "adapters": [{ "devices": [{
      "faults": [{ "cdb": "00", "nth": 2, "ms": 4000 },
                 { "cdb": "00", "nth": 3, "ms": 500, "senseKey": 4 }] }] }]})");
  // The first TUR has no fault and takes no time. The second answers good after 4000 ms, and the
  // third fails after a further 500 ms, at 4500.
  EXPECT_EQ(m.none("000000000000000000000000").status, aspi::SS_COMP);
  EXPECT_EQ(m.clock.nowMs(), 0u);
  EXPECT_EQ(m.none("000000000000000000000000").status, aspi::SS_COMP);
  EXPECT_EQ(m.clock.nowMs(), 4000u);
  // With a sense key as well, the command fails after its time.
  EXPECT_EQ(m.none("000000000000000000000000").senseKey, 0x04);
  EXPECT_EQ(m.clock.nowMs(), 4500u);
}

// The layer ends a command at its time-out (half-seconds, as last set for the drive; a long
// default when never set), or as late as the drive's overrun lets it, with a host time-out
// status, however long the drive would take.
TEST(SimulatorFaults, CommandLongerThanTheLayersTimeOutEndsAtIt) {
  SimMachine m(R"({"virtualTime": true, "adapters": [{ "devices": [{
      "faults": [{ "cdb": "00", "count": -1, "ms": 4294967295 }] }] }]})");
  aspi::SRB_GetSetTimeouts timeouts{};
  timeouts.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  timeouts.SRB_Flags = aspi::SRB_DIR_OUT;
  timeouts.SRB_Timeout = 14;
  ASSERT_EQ(m.simulator.sendCommand(&timeouts), aspi::SS_COMP);

  // Adapter 0, target 0 and LUN 0 come from value-initialisation, and six zero bytes form a TUR.
  aspi::SRB_ExecSCSICmd block{};
  block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.SRB_CDBLen = 6;
  EXPECT_EQ(m.simulator.sendCommand(&block), aspi::SS_ERR);
  EXPECT_EQ(block.SRB_HaStat, aspi::HASTAT_TIMEOUT);
  EXPECT_EQ(m.clock.nowMs(), 7000u);
  EXPECT_NE(m.simulator.traceLines().back().find(R"("timedOut":true)"), std::string::npos);
  // A command within the time-out is untouched.
  std::vector<std::uint8_t> data(96);
  // INQUIRY has no fault, so it costs no virtual time.
  EXPECT_EQ(m.in("120000006000", data).status, aspi::SS_COMP);
  EXPECT_EQ(m.clock.nowMs(), 7000u);

  // A time-out of 0 puts the default back. The TUR then runs 600000 ms after 7000, ending at
  // 607000.
  timeouts.SRB_Timeout = 0;
  ASSERT_EQ(m.simulator.sendCommand(&timeouts), aspi::SS_COMP);
  EXPECT_EQ(m.none("000000000000").status, aspi::SS_ERR);
  EXPECT_EQ(m.clock.nowMs(), 607'000u);

  // The timeouts block still holds 0, so this drive gets the 600000 ms default plus its 2500 ms
  // overrun on a clock starting at 0.
  SimMachine late(R"({"virtualTime": true, "adapters": [{ "devices": [{ "timeoutOverrunMs": 2500,
      "faults": [{ "cdb": "00", "count": -1, "ms": 4294967295 }] }] }]})");
  ASSERT_EQ(late.simulator.sendCommand(&timeouts), aspi::SS_COMP);
  EXPECT_EQ(late.none("000000000000").status, aspi::SS_ERR);
  EXPECT_EQ(late.clock.nowMs(), 602'500u);
}

TEST(SimulatorRequests, BadRequestsAnswerAnErrorStatus) {
  SimMachine m(kOneDrive);
  std::vector<std::uint8_t> data(96);
  std::vector<std::uint8_t> none;
  // 65537 bytes, one more than 64 KiB, is refused as a transfer that is too big.
  std::vector<std::uint8_t> huge(65537);
  EXPECT_EQ(m.exec(1, 3, "120000006000000000000000", aspi::SRB_DIR_IN, data).status,
            aspi::SS_INVALID_HA);
  EXPECT_EQ(m.exec(0, 4, "120000006000000000000000", aspi::SRB_DIR_IN, data).status,
            aspi::SS_NO_DEVICE);
  EXPECT_EQ(m.exec(0, 3, "120000006000000000000000", aspi::SRB_DIR_IN, data, 1).status,
            aspi::SS_NO_DEVICE);
  EXPECT_EQ(m.exec(0, 3, "F30F00000000000000000000", aspi::SRB_DIR_IN, huge).status,
            aspi::SS_BUFFER_TO_BIG);
  // An empty hex string gives SRB_CDBLen 0.
  EXPECT_EQ(m.exec(0, 3, "", 0, none).status, aspi::SS_INVALID_SRB);  // no command bytes
  // Both direction bits at once make the block invalid.
  EXPECT_EQ(m.exec(0, 3, "120000006000", aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT, data).status,
            aspi::SS_INVALID_SRB);
  // Commands the drive does not know, or sent the wrong way, fail with illegal request.
  EXPECT_EQ(m.exec(0, 3, "280000000000000000000000", aspi::SRB_DIR_IN, data).senseKey, 0x05);
  EXPECT_EQ(m.exec(0, 3, "F30F82000000000000600000", aspi::SRB_DIR_OUT, data).senseKey, 0x05);
  EXPECT_EQ(m.exec(0, 3, "120000006000000000000000", aspi::SRB_DIR_OUT, data).senseKey, 0x05);

  // A data pointer missing for a transfer.
  aspi::SRB_ExecSCSICmd block{};
  block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.SRB_Target = 3;
  block.SRB_Flags = aspi::SRB_DIR_IN;
  block.SRB_BufLen = 96;
  block.SRB_CDBLen = 12;
  block.CDBByte[0] = 0x12;
  block.CDBByte[4] = 96;
  EXPECT_EQ(m.simulator.sendCommand(&block), aspi::SS_INVALID_SRB);

  EXPECT_EQ(m.simulator.sendCommand(nullptr), aspi::SS_INVALID_SRB);
  aspi::SRB_Header unknown{};
  // 0x07 is not one of the request codes sent above; the refusal is also written into the header.
  unknown.SRB_Cmd = 0x07;
  EXPECT_EQ(m.simulator.sendCommand(&unknown), aspi::SS_INVALID_CMD);
  EXPECT_EQ(unknown.SRB_Status, aspi::SS_INVALID_CMD);

  aspi::SRB_HAInquiry ha{};
  ha.SRB_Cmd = aspi::SC_HA_INQUIRY;
  ha.SRB_HaId = 9;
  EXPECT_EQ(m.simulator.sendCommand(&ha), aspi::SS_INVALID_HA);
  aspi::SRB_GetSetTimeouts timeouts{};
  timeouts.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  timeouts.SRB_Target = 2;
  // Target 2 on adapter 0 has no device, even though the adapter exists.
  EXPECT_EQ(m.simulator.sendCommand(&timeouts), aspi::SS_NO_DEVICE);

  // Everything refused is in the trace too.
  const auto lines = m.simulator.traceLines();
  EXPECT_EQ(lines.size(), 13u);
  EXPECT_EQ(
      lines[3],
      R"({"t":0,"req":"exec","ha":0,"target":3,"lun":0,"cdb":"F30F00000000000000000000","dir":"in","len":65537,"status":230,"senseKey":0})");
}

TEST(SimulatorRequests, SenseAreaKeepsItsBytesAfterASuccess) {
  SimMachine m(R"({"virtualTime": true, "adapters": [{ "devices": [{
      "faults": [{ "cdb": "00", "senseKey": 6 }] }] }]})");
  aspi::SRB_ExecSCSICmd block{};
  block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.SRB_SenseLen = aspi::SENSE_LEN;
  block.SRB_CDBLen = 12;
  // Pre-filled with 0xEE, so any byte the simulator leaves alone stays visible.
  std::fill(std::begin(block.SenseArea), std::end(block.SenseArea), std::uint8_t{0xEE});
  m.simulator.sendCommand(&block);
  // 0x70 is the fixed-format current-error response code; byte 2 carries the sense key.
  EXPECT_EQ(block.SenseArea[0], 0x70);
  EXPECT_EQ(block.SenseArea[2], 0x06);
  EXPECT_EQ(block.SenseArea[13], 0x00);
  EXPECT_EQ(block.SenseArea[14], 0xEE);  // 14 bytes asked for
  m.simulator.sendCommand(&block);
  EXPECT_EQ(block.SRB_Status, aspi::SS_COMP);
  // The success writes a good status but leaves the sense bytes from the earlier failure
  // untouched.
  EXPECT_EQ(block.SenseArea[2], 0x06);
}

TEST(SimulatorRouting, EntryPointsReachTheActiveSimulatorOnly) {
  // With no simulator active, support answers 0 and every request answers an invalid adapter.
  EXPECT_EQ(routedGetASPI32SupportInfo(), 0u);
  aspi::SRB_HAInquiry ha{};
  ha.SRB_Cmd = aspi::SC_HA_INQUIRY;
  EXPECT_EQ(routedSendASPI32Command(&ha), aspi::SS_INVALID_HA);

  SimMachine first(R"({"virtualTime": true, "adapters": [{}]})");
  SimMachine second(R"({"virtualTime": true, "supportStatus": 1, "adapters": [{}, {}]})");
  {
    // ActiveSimulator scopes nest: the inner one takes over, and leaving it gives the routing back
    // to the outer one.
    ActiveSimulator one(first.simulator);
    EXPECT_EQ(routedGetASPI32SupportInfo(), 0x0101u);
    {
      ActiveSimulator two(second.simulator);
      // Status 1 in the high byte and two adapters in the low byte.
      EXPECT_EQ(routedGetASPI32SupportInfo(), 0x0102u);
      EXPECT_EQ(routedSendASPI32Command(&ha), aspi::SS_COMP);
    }
    EXPECT_EQ(routedGetASPI32SupportInfo(), 0x0101u);
  }
  EXPECT_EQ(routedGetASPI32SupportInfo(), 0u);
  // Each simulator traced only the two routed calls made while it was active, and the calls made
  // with none active went to neither.
  EXPECT_EQ(first.simulator.traceLines().size(), 2u);
  EXPECT_EQ(second.simulator.traceLines().size(), 2u);
}

}  // namespace
}  // namespace romlift::sim
