// The drives as devices of the ASPI route, on simulated drives with virtual time: time-outs set
// before commands, the long wait on its worker thread with the waiting display and the time
// limit, and the sense the route keeps for the run's report.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "drive/commands.h"
#include "sim_rig.h"

namespace romlift {
namespace {

using test::FakeWindow;
using test::SimRig;

std::string vendorDrive(const std::string& extra = "") {
  return R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 1,
      "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
      "vendorQuery": true, "vendorProbe": true)" +
         (extra.empty() ? std::string() : ", " + extra) + "}] }]}";
}

// A run after discovery, with the shipped 90-second limit and the bar measured against it.
struct DriveRun {
  explicit DriveRun(const std::string& scenario) : rig(scenario) {
    rig.discover();
    drive.timeout = std::chrono::seconds(90);
    rig.form.setProgressRange(0, 90);
    rig.window.clearCalls();
    skipped = rig.trace().size();
  }
  // Requests after discovery, as "timeouts:14" or "exec:<cdb>".
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    const auto lines = rig.trace();
    for (std::size_t i = skipped; i < lines.size(); ++i) {
      const auto& line = lines[i];
      if (line["req"] == "timeouts") {
        out.push_back("timeouts:" + std::to_string(line["timeout"].get<int>()));
      } else {
        out.push_back(line["req"].get<std::string>() + ":" + line.value("cdb", ""));
      }
    }
    return out;
  }

  SimRig rig;
  DriveLink drive = rig.link(0);
  std::size_t skipped = 0;
};

const std::string kInquiry = "exec:120000006000000000000000";
const std::string kTur = "exec:000000000000000000000000";
const std::string kWriteBuffer = "exec:3B0500000000000008000000";

std::array<std::uint8_t, 8> eightBytes() {
  std::array<std::uint8_t, 8> bytes{};
  bytes.fill(0x5A);
  return bytes;
}

TEST(AspiDeviceTimeouts, FirstCommandGetsSevenSecondsAndWriteBufferTheCommandLimit) {
  DriveRun run(vendorDrive());
  auto bytes = eightBytes();
  EXPECT_TRUE(inquiry(run.drive, 96, 0).answer);
  EXPECT_TRUE(inquiry(run.drive, 96, 0).answer);
  writeBuffer(run.drive, 0x05, 0, 0, bytes, 0);
  EXPECT_TRUE(testUnitReady(run.drive).good);
  writeBuffer(run.drive, 0x05, 0, 0, bytes, 0);

  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:14", kInquiry, kInquiry, "timeouts:180",
                                      kWriteBuffer, kTur, "timeouts:180", kWriteBuffer}));
}

TEST(AspiDeviceTimeouts, FirstCommandIsAWriteBufferWithTheSevenSecondTimeOut) {
  DriveRun run(vendorDrive());
  auto bytes = eightBytes();
  writeBuffer(run.drive, 0x05, 0, 0, bytes, 0);
  writeBuffer(run.drive, 0x05, 0, 0, bytes, 0);
  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:14", kWriteBuffer, "timeouts:180", kWriteBuffer}));
}

TEST(AspiDeviceTimeouts, RefusedTimeOutIsShownAndTheCommandStillSent) {
  SimRig rig(vendorDrive());
  rig.discover();
  // An address where no device answers: the layer refuses the time-out and the command.
  rig.drives.drives[0] = DriveInfo{0, 5};
  DriveLink drive = rig.link(0);
  EXPECT_FALSE(inquiry(drive, 96, 0).answer);
  EXPECT_EQ(rig.window.callsOf("setStatusText"),
            (std::vector<std::string>{"Set command time out fail"}));
  ASSERT_EQ(rig.execs().size(), 1u);
  EXPECT_EQ(rig.execs()[0]["target"], 5);
}

TEST(AspiDeviceSynchronous, ProcessesMessagesOnceAndKeepsTheSense) {
  DriveRun run(vendorDrive(R"("faults": [{ "cdb": "00", "nth": 1, "senseKey": 6 }])"));
  FakeWindow& window = run.rig.window;
  const Outcome refused = testUnitReady(run.drive);
  EXPECT_FALSE(refused.good);
  EXPECT_TRUE(refused.unitAttention());
  EXPECT_EQ(run.rig.devices.lastSense()[2], 0x06);
  EXPECT_EQ(window.processMessagesCount, 1);

  // A command that completes leaves the sense bytes of the one before.
  EXPECT_TRUE(inquiry(run.drive, 96, 0).answer);
  EXPECT_EQ(run.rig.devices.lastSense()[2], 0x06);
  EXPECT_EQ(window.processMessagesCount, 2);
  EXPECT_TRUE(window.callsOf("setStatusText").empty());
}

// Every command goes in one request block to the drive's adapter and target, LUN 0, its block
// 12 bytes long and 14 sense bytes asked for; nothing else of the block is set.
TEST(AspiDeviceSynchronous, ACommandGoesToItsDriveInTheFixedBlock) {
  DriveRun run(vendorDrive());
  ASSERT_TRUE(inquiry(run.drive, 96, 0).answer);
  const auto execs = run.rig.execs();
  ASSERT_FALSE(execs.empty());
  EXPECT_EQ(execs.back()["ha"], 0);
  EXPECT_EQ(execs.back()["target"], 1);
  EXPECT_EQ(execs.back()["lun"], 0);

  const aspi::SRB_ExecSCSICmd& block = run.rig.route.request().block;
  EXPECT_EQ(block.SRB_Cmd, aspi::SC_EXEC_SCSI_CMD);
  EXPECT_EQ(block.SRB_CDBLen, 12);
  EXPECT_EQ(block.SRB_SenseLen, aspi::SENSE_LEN);
  // Packed fields are copied out before the comparison takes them by reference.
  const void* postProc = block.SRB_PostProc;
  EXPECT_EQ(postProc, nullptr);
  for (int i = 12; i < 16; ++i) EXPECT_EQ(block.CDBByte[i], 0) << "CDB byte " << i;
}

TEST(AspiDeviceSynchronous, RequestsTheLayerCannotCarryAreNeverSent) {
  DriveRun run(vendorDrive());
  Devices& devices = run.rig.devices;

  // One past the table, and one past any table.
  for (const std::uint8_t index : {run.rig.drives.driveCount, std::uint8_t{200}}) {
    DriveLink beyond = run.rig.link(index);
    const Outcome outcome = testUnitReady(beyond);
    EXPECT_FALSE(outcome.sent);
    EXPECT_FALSE(outcome.good);
  }

  std::vector<std::uint8_t> bytes(kMaxTransferLength + 1);
  const Cdb query{0xF3, 0x0F, 0x00};
  EXPECT_FALSE(devices.device(0).execute({query, Direction::in, bytes}).sent);
  EXPECT_TRUE(run.requests().empty());

  // The most one command moves is allowed.
  bytes.pop_back();
  EXPECT_TRUE(devices.device(0).execute({query, Direction::in, bytes}).good);
  EXPECT_EQ(run.rig.execs().back()["len"], kMaxTransferLength);
}

TEST(AspiDeviceSynchronous, NothingIsSentWithoutALoadedLayer) {
  SimRig rig(vendorDrive());
  rig.drives.append(DriveInfo{0, 1});
  DriveLink drive = rig.link(0);
  EXPECT_FALSE(inquiry(drive, 96, 0).outcome.sent);
  rig.discover();
  rig.route.release();
  EXPECT_FALSE(inquiry(drive, 96, 0).outcome.sent);
  EXPECT_TRUE(rig.execs().empty());
  EXPECT_EQ(rig.system.libraryFrees, 1);
}

struct LimitCase {
  const char* name;
  std::uint32_t programMs;
  int progressSteps;
  int finalPosition;
  bool result;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.name;
}

class AspiDeviceTimeLimit : public ::testing::TestWithParam<LimitCase> {};

// The limit counts waits that ended without the worker: 90 such waits still succeed, the
// 91st turns the answer into "Time Out" even though the drive succeeded.
TEST_P(AspiDeviceTimeLimit, CountsWholeWaitedSeconds) {
  const LimitCase& c = GetParam();
  // A layer that lets the command run on past its time-out, so that the program's own count
  // decides.
  DriveRun run(
      vendorDrive(R"("timeoutOverrunMs": 100000, "programMs": )" + std::to_string(c.programMs)));
  if (!c.result) run.rig.window.expectMessageBox("Time Out", "OK", kMbOk);

  const Outcome outcome = programFlash(run.drive, 0x04);
  EXPECT_EQ(outcome.good, c.result);
  EXPECT_EQ(outcome.timedOut, !c.result);

  FakeWindow& window = run.rig.window;
  EXPECT_EQ(static_cast<int>(window.callsOf("setProgressPosition").size()), c.progressSteps);
  EXPECT_EQ(window.processMessagesCount, c.progressSteps);
  EXPECT_EQ(window.progressPos, c.finalPosition);
  EXPECT_EQ(window.statusText, "Reload");
  EXPECT_FALSE(window.progressEnabled);
  EXPECT_EQ(run.rig.simulator().clock().nowMs(), c.programMs);
  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:180", "exec:F30F80040000000000000000"}));
}

INSTANTIATE_TEST_SUITE_P(Limits, AspiDeviceTimeLimit,
                         ::testing::Values(LimitCase{"WithinTheFirstSecond", 500, 0, 0, true},
                                           LimitCase{"EndsAsTheFirstWaitEnds", 1000, 0, 0, true},
                                           LimitCase{"TwentySeconds", 20000, 19, 19, true},
                                           LimitCase{"ExactlyTheLimit", 91000, 90, 90, true},
                                           // The 91st step finds the bar full and starts it again.
                                           LimitCase{"OneWaitMore", 91001, 91, 0, false},
                                           LimitCase{"FarBeyond", 150000, 149, 58, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(AspiDeviceLongWait, ShowsTheWaitAndReloadInOrder) {
  DriveRun run(vendorDrive(R"("programMs": 2500)"));
  EXPECT_TRUE(programFlash(run.drive, 0x04).good);
  const std::string wait =
      "This may take as long as two minutes. Please wait for the process to complete";
  EXPECT_EQ(run.rig.window.calls(),
            (std::vector<std::string>{
                "setStatusText(Update...)", "setProgressPosition(1)", "setStatusText(" + wait + ")",
                "processMessages()", "setProgressPosition(2)", "setStatusText(" + wait + ")",
                "processMessages()", "setStatusText(Reload)", "setProgressEnabled(false)"}));
}

TEST(AspiDeviceLongWait, ProgressWrapsToTheMinimumAtTheMaximum) {
  DriveRun run(vendorDrive(R"("programMs": 3500)"));
  FakeWindow& window = run.rig.window;
  run.rig.form.setProgressRange(5, 7);
  run.rig.form.setProgressPosition(7);
  window.clearCalls();
  EXPECT_TRUE(programFlash(run.drive, 0x04).good);
  EXPECT_EQ(window.callsOf("setProgressPosition"), (std::vector<std::string>{"5", "6", "7"}));
  const std::string wait =
      "This may take as long as two minutes. Please wait for the process to complete";
  // The wrap leaves the status line as it was.
  EXPECT_EQ(window.callsOf("setStatusText"),
            (std::vector<std::string>{"Update...", wait, wait, "Reload"}));
}

TEST(AspiDeviceLongWait, TheRunKeepsTheSenseOfTheLastSynchronousCommand) {
  DriveRun run(vendorDrive(R"("faults": [{ "cdb": "00", "senseKey": 6 },
                                     { "cdb": "F30F80", "senseKey": 3 }])"));
  EXPECT_FALSE(testUnitReady(run.drive).good);
  ASSERT_EQ(run.rig.devices.lastSense()[2], 0x06);

  const Outcome programmed = programFlash(run.drive, 0x04);
  EXPECT_FALSE(programmed.good);
  ASSERT_TRUE(programmed.senseFacts());
  EXPECT_EQ(programmed.senseFacts()->key, 0x03);  // what the worker's command got
  EXPECT_EQ(run.rig.devices.lastSense()[2], 0x06);
  EXPECT_EQ(run.rig.window.statusText, "Reload");
}

TEST(AspiDeviceLongWait, TestUnitReadyRunsOnTheWorkerUntilTheLinkLeavesTheLongWait) {
  DriveRun run(vendorDrive(R"("programMs": 100, "unitAttentions": 1)"));
  ASSERT_TRUE(programFlash(run.drive, 0x04).good);
  run.rig.window.clearCalls();

  // The drive reports unit attention; on the worker it is not sent again, and the run's
  // sense stays as the last synchronous command left it.
  EXPECT_TRUE(testUnitReady(run.drive).unitAttention());
  EXPECT_EQ(run.rig.devices.lastSense()[2], 0x00);
  EXPECT_EQ(run.rig.window.callsOf("setStatusText"),
            (std::vector<std::string>{"Update...", "Reload"}));
  EXPECT_TRUE(run.drive.longWait);

  run.drive.longWait = false;
  EXPECT_TRUE(testUnitReady(run.drive).good);
  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:180", "exec:F30F80040000000000000000",
                                      "timeouts:180", kTur, "timeouts:14", kTur}));
}

TEST(AspiDeviceLongWait, AWorkerThatCannotStartFailsQuietly) {
  SimRig rig(vendorDrive());
  rig.discover();
  rig.host.threadsFail = true;
  DriveAccess devices(rig.host, rig.route, rig.drives, rig.reporter);
  DriveLink drive{devices.device(0), std::chrono::seconds(90)};
  EXPECT_FALSE(programFlash(drive, 0x04).sent);
  EXPECT_EQ(rig.window.callsOf("setStatusText"), (std::vector<std::string>{"Update..."}));
  EXPECT_TRUE(rig.execs().empty());
}

TEST(AspiDeviceLongWait, VirtualTimeGivesTheSameTraceEveryRun) {
  auto once = [] {
    DriveRun run(vendorDrive(R"("programMs": 20000, "commandMs": 3)"));
    inquiry(run.drive, 96, 0);
    programFlash(run.drive, 0x04);
    testUnitReady(run.drive);
    return run.rig.simulator().traceLines();
  };
  const auto first = once();
  EXPECT_EQ(once(), first);
  EXPECT_NE(first.back().find("\"t\":20006"), std::string::npos) << first.back();
}

}  // namespace
}  // namespace romlift
