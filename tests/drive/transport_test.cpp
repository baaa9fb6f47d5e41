// The transport on simulated drives with virtual time: time-outs set before commands, the
// long operation on its worker thread with the waiting display and the time limit, and what
// `sense` keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/commands.h"
#include "sim_rig.h"

namespace romlift {
namespace {

using test::FakeWindow;
using test::SimRig;

// Builds a scenario with one vendor drive at adapter 0, target 1. `extra` is appended as more
// fields of that device. For example, "\"programMs\": 2500" ends the device as ..."vendorProbe":
// true, "programMs": 2500}.
std::string vendorDrive(const std::string& extra = "") {
  return R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 1,
      "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
      "vendorQuery": true, "vendorProbe": true)" +
         (extra.empty() ? std::string() : ", " + extra) + "}] }]}";
}

// A run after discovery, with the shipped 90-second limit and the bar measured against it.
struct DriveRun {
  // Discovery runs first, then the limit and progress range are set, and the window log is
  // cleared. Trace lines so far are counted into `skipped`, so requests() shows only what the test
  // itself sends.
  explicit DriveRun(const std::string& scenario) : rig(scenario) {
    rig.discover();
    rig.transport.commandTimeout = 90;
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
  std::size_t skipped = 0;
};

// The INQUIRY block carries 0x60, the 96 bytes asked for. The WRITE BUFFER block carries 0x08, the
// 8-byte length passed to writeBuffer.
const std::string kInquiry = "exec:120000006000000000000000";
const std::string kTur = "exec:000000000000000000000000";
const std::string kWriteBuffer = "exec:3B0500000000000008000000";

TEST(TransportTimeouts, FirstCommandGetsSevenSecondsAndWriteBufferTheCommandLimit) {
  DriveRun run(vendorDrive());
  // Gives the WRITE BUFFER calls below eight bytes of data to send.
  std::fill_n(run.rig.transport.transferBuffer.begin(), 8, std::uint8_t{0x5A});
  EXPECT_TRUE(inquiry(run.rig.transport, 96, 0));
  EXPECT_TRUE(inquiry(run.rig.transport, 96, 0));
  writeBuffer(run.rig.transport, 0x05, 0, 0, 8, 0);
  EXPECT_TRUE(testUnitReady(run.rig.transport));
  writeBuffer(run.rig.transport, 0x05, 0, 0, 8, 0);

  // The 7 s and 90 s time-outs appear in the trace as 14 and 180. Only the first command and each
  // WRITE BUFFER set one; the second INQUIRY and the TEST UNIT READY run under the time-out set
  // last.
  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:14", kInquiry, kInquiry, "timeouts:180",
                                      kWriteBuffer, kTur, "timeouts:180", kWriteBuffer}));
  EXPECT_FALSE(run.rig.transport.firstCommand);
}

// Being first wins over being a WRITE BUFFER: the first one gets 14, the second 180.
TEST(TransportTimeouts, FirstCommandIsAWriteBufferWithTheSevenSecondTimeOut) {
  DriveRun run(vendorDrive());
  writeBuffer(run.rig.transport, 0x05, 0, 0, 8, 0);
  writeBuffer(run.rig.transport, 0x05, 0, 0, 8, 0);
  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:14", kWriteBuffer, "timeouts:180", kWriteBuffer}));
}

TEST(TransportTimeouts, RefusedTimeOutIsShownAndTheCommandStillSent) {
  SimRig rig(vendorDrive());
  rig.discover();
  // An address where no device answers: the layer refuses the time-out and the command.
  rig.drives.drives[0] = DriveInfo{0, 5};
  EXPECT_FALSE(inquiry(rig.transport, 96, 0));
  EXPECT_EQ(rig.window.callsOf("setStatusText"),
            (std::vector<std::string>{"Set command time out fail"}));
  ASSERT_EQ(rig.execs().size(), 1u);
  // The failed time-out is only reported on the status line. The command is still sent, to target
  // 5.
  EXPECT_EQ(rig.execs()[0]["target"], 5);
}

TEST(TransportSynchronous, ProcessesMessagesOnceAndKeepsTheSense) {
  // The fault makes the first TEST UNIT READY fail with sense key 6.
  DriveRun run(vendorDrive(R"("faults": [{ "cdb": "00", "nth": 1, "senseKey": 6 }])"));
  FakeWindow& window = run.rig.window;
  EXPECT_FALSE(testUnitReady(run.rig.transport));
  EXPECT_EQ(run.rig.transport.sense[2], 0x06);
  // One message pump per synchronous command.
  EXPECT_EQ(window.processMessagesCount, 1);

  // A command that completes leaves the sense bytes of the one before.
  EXPECT_TRUE(inquiry(run.rig.transport, 96, 0));
  EXPECT_EQ(run.rig.transport.sense[2], 0x06);
  EXPECT_EQ(window.processMessagesCount, 2);
  EXPECT_TRUE(window.callsOf("setStatusText").empty());
}

TEST(TransportSynchronous, RequestsTheLayerCannotCarryAreNeverSent) {
  DriveRun run(vendorDrive());
  Transport& t = run.rig.transport;

  // An index equal to driveCount is refused before anything reaches the layer.
  t.currentDrive = run.rig.drives.driveCount;  // one past the table, as after identification
  EXPECT_FALSE(testUnitReady(t));
  t.currentDrive = 0;

  t.prepareRequest();
  // One byte more than the transfer buffer holds is refused, and no exec line is traced.
  t.setCommand(Direction::in, kTransferBufferSize + 1, Cdb{0xF3, 0x0F, 0x00});
  EXPECT_FALSE(t.executeRequest());
  EXPECT_TRUE(run.requests().empty());

  // The whole buffer is allowed.
  t.prepareRequest();
  t.setCommand(Direction::in, kTransferBufferSize, Cdb{0xF3, 0x0F, 0x00});
  EXPECT_TRUE(t.executeRequest());
  EXPECT_EQ(run.rig.execs().back()["len"], kTransferBufferSize);
}

TEST(TransportSynchronous, NothingIsSentWithoutALoadedLayer) {
  // No discover() has run yet, so no layer is loaded although a drive is in the table.
  SimRig rig(vendorDrive());
  rig.drives.append(DriveInfo{0, 1});
  EXPECT_FALSE(inquiry(rig.transport, 96, 0));
  rig.discover();
  releaseAspiLibrary(rig.system, rig.aspi);
  EXPECT_FALSE(inquiry(rig.transport, 96, 0));
  EXPECT_TRUE(rig.execs().empty());
  // The release freed the layer once, and neither INQUIRY reached it.
  EXPECT_EQ(rig.system.libraryFrees, 1);
}

// `programMs` is how long the simulated drive takes to program. `progressSteps` is the expected
// number of bar moves, each followed by a message pump. `finalPosition` is where the bar ends.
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

class TransportTimeLimit : public ::testing::TestWithParam<LimitCase> {};

// The limit counts waits that ended without the worker: 90 such waits still succeed, the
// 91st turns the answer into "Time Out" even though the drive succeeded.
TEST_P(TransportTimeLimit, CountsWholeWaitedSeconds) {
  const LimitCase& c = GetParam();
  // A layer that lets the command run on past its time-out, so that the program's own count
  // decides.
  DriveRun run(
      vendorDrive(R"("timeoutOverrunMs": 100000, "programMs": )" + std::to_string(c.programMs)));
  // Only the failing cases expect the "Time Out" box.
  if (!c.result) run.rig.window.expectMessageBox("Time Out", "OK", kMbOk);

  EXPECT_EQ(programFlash(run.rig.transport, 0x04), c.result);

  FakeWindow& window = run.rig.window;
  EXPECT_EQ(static_cast<int>(window.callsOf("setProgressPosition").size()), c.progressSteps);
  EXPECT_EQ(window.processMessagesCount, c.progressSteps);
  EXPECT_EQ(window.progressPos, c.finalPosition);
  // Status and bar end the same way whether the run timed out or not.
  EXPECT_EQ(window.statusText, "Reload");
  EXPECT_FALSE(window.progressEnabled);
  // The wait ends only when the worker's command ends, so the clock stops at programMs even in the
  // failing cases.
  EXPECT_EQ(run.rig.simulator().clock().nowMs(), c.programMs);
  // The 0x04 passed to programFlash is the fourth byte of the command block.
  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:180", "exec:F30F80040000000000000000"}));
}

// With 20000 ms, waits 1 to 19 end without the worker and the 20th ends with it: 19 steps. With
// 150000 ms there are 149 steps. Steps 1 to 90 bring the bar to 90, step 91 wraps it to 0, and
// steps 92 to 149 bring it to 58.
INSTANTIATE_TEST_SUITE_P(Limits, TransportTimeLimit,
                         ::testing::Values(LimitCase{"WithinTheFirstSecond", 500, 0, 0, true},
                                           LimitCase{"EndsAsTheFirstWaitEnds", 1000, 0, 0, true},
                                           LimitCase{"TwentySeconds", 20000, 19, 19, true},
                                           LimitCase{"ExactlyTheLimit", 91000, 90, 90, true},
                                           // The 91st step finds the bar full and starts it again.
                                           LimitCase{"OneWaitMore", 91001, 91, 0, false},
                                           LimitCase{"FarBeyond", 150000, 149, 58, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TransportLongOperation, ShowsTheWaitAndReloadInOrder) {
  DriveRun run(vendorDrive(R"("programMs": 2500)"));
  EXPECT_TRUE(programFlash(run.rig.transport, 0x04));
  const std::string wait =
      "This may take as long as two minutes. Please wait for the process to complete";
  // Each step moves the bar, then shows the wait text, then pumps messages. "Reload" and disabling
  // the bar come only after the worker ends.
  EXPECT_EQ(run.rig.window.calls(),
            (std::vector<std::string>{
                "setStatusText(Update...)", "setProgressPosition(1)", "setStatusText(" + wait + ")",
                "processMessages()", "setProgressPosition(2)", "setStatusText(" + wait + ")",
                "processMessages()", "setStatusText(Reload)", "setProgressEnabled(false)"}));
}

TEST(TransportLongOperation, ProgressWrapsToTheMinimumAtTheMaximum) {
  DriveRun run(vendorDrive(R"("programMs": 3500)"));
  FakeWindow& window = run.rig.window;
  // At 3500 ms there are three steps. The first finds the bar at its maximum of 7 and wraps it to
  // 5; the next two move it to 6 and 7.
  run.rig.form.setProgressRange(5, 7);
  run.rig.form.setProgressPosition(7);
  window.clearCalls();
  EXPECT_TRUE(programFlash(run.rig.transport, 0x04));
  EXPECT_EQ(window.callsOf("setProgressPosition"), (std::vector<std::string>{"5", "6", "7"}));
  const std::string wait =
      "This may take as long as two minutes. Please wait for the process to complete";
  // The wrap leaves the status line as it was.
  EXPECT_EQ(window.callsOf("setStatusText"),
            (std::vector<std::string>{"Update...", wait, wait, "Reload"}));
}

TEST(TransportLongOperation, LeavesSenseAsTheLastSynchronousCommandLeftIt) {
  DriveRun run(vendorDrive(R"("faults": [{ "cdb": "00", "senseKey": 6 },
                                     { "cdb": "F30F80", "senseKey": 3 }])"));
  Transport& t = run.rig.transport;
  EXPECT_FALSE(testUnitReady(t));
  ASSERT_EQ(t.sense[2], 0x06);

  EXPECT_FALSE(programFlash(t, 0x04));
  EXPECT_EQ(t.sense[2], 0x06);
  // The worker's own check condition, key 3, stays in the request block and is never copied to
  // `sense`.
  EXPECT_EQ(t.request().block.SenseArea[2], 0x03);  // what the worker's command got
  EXPECT_EQ(run.rig.window.statusText, "Reload");
}

TEST(TransportLongOperation, TestUnitReadyRunsOnTheWorkerWhileTheFlagIsSet) {
  DriveRun run(vendorDrive(R"("programMs": 100, "unitAttentions": 1)"));
  Transport& t = run.rig.transport;
  // The long operation leaves the flag set, so the next command is still handled as a long one.
  ASSERT_TRUE(programFlash(t, 0x04));
  run.rig.window.clearCalls();

  // The drive reports unit attention, but on the worker the sense bytes are not copied.
  EXPECT_FALSE(testUnitReady(t));
  // The unit attention was consumed by the worker's TEST UNIT READY, and its sense was not copied,
  // so `sense` still reads zero.
  EXPECT_EQ(t.sense[2], 0x00);
  EXPECT_EQ(run.rig.window.callsOf("setStatusText"),
            (std::vector<std::string>{"Update...", "Reload"}));
  EXPECT_TRUE(t.longOperation);

  t.longOperation = false;
  EXPECT_TRUE(testUnitReady(t));
  // Once the flag is cleared, TEST UNIT READY gets the 7 s time-out (14 in the trace). This is the
  // first synchronous command of the run, since both earlier commands ran as long operations.
  EXPECT_EQ(run.requests(),
            (std::vector<std::string>{"timeouts:180", "exec:F30F80040000000000000000",
                                      "timeouts:180", kTur, "timeouts:14", kTur}));
}

TEST(TransportLongOperation, AWorkerThatCannotStartFailsQuietly) {
  SimRig rig(vendorDrive());
  rig.discover();
  rig.host.threadsFail = true;
  // A fresh transport over the rig's parts, so that its worker is started through the failing
  // host.
  Transport transport(rig.host, rig.form, rig.aspi, rig.drives);
  transport.commandTimeout = 90;
  EXPECT_FALSE(programFlash(transport, 0x04));
  // Only "Update..." appears: no "Time Out" box, no "Reload", and no command sent.
  EXPECT_EQ(rig.window.callsOf("setStatusText"), (std::vector<std::string>{"Update..."}));
  EXPECT_TRUE(rig.execs().empty());
}

TEST(TransportLongOperation, VirtualTimeGivesTheSameTraceEveryRun) {
  // Each call builds its own rig, so equal traces show that virtual time makes runs repeatable.
  auto once = [] {
    DriveRun run(vendorDrive(R"("programMs": 20000, "commandMs": 3)"));
    inquiry(run.rig.transport, 96, 0);
    programFlash(run.rig.transport, 0x04);
    testUnitReady(run.rig.transport);
    return run.rig.simulator().traceLines();
  };
  const auto first = once();
  EXPECT_EQ(once(), first);
  // The last stamp, 20006, follows from the 20000 ms of programming plus the 3 ms commands.
  EXPECT_NE(first.back().find("\"t\":20006"), std::string::npos) << first.back();
}

}  // namespace
}  // namespace romlift
