// The tracing trampolines: the same lines as the simulator's own trace, plus what a support
// engineer needs of a real drive's answers, whichever layer answers and however it completes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "exec_block.h"
#include "fake_system.h"
#include "platform/layer/request_tracer.h"
#include "scripted_layer.h"
#include "sim/sim_system.h"
#include "sim_rig.h"

namespace romlift::layer {
namespace {

using json = nlohmann::ordered_json;

using test::execBlock;

// A traced run of the ASPI route: discovery, then commands sent by hand.
struct TracedRun {
  // Discovery runs through the tracer, so its requests are the first log lines, and later sends
  // through aspi are traced too.
  explicit TracedRun(System& host) : tracer(host, log) {
    discoverDrives(host, aspi, drives, &tracer);
  }
  std::uint32_t send(aspi::SRB_ExecSCSICmd& block) { return aspi.sendASPI32Command(&block); }
  // Precondition: the log holds at least one line.
  json last() { return json::parse(log.lines().back()); }

  // log must stay declared before tracer, because members are built in declaration order and the
  // tracer is handed log in the initializer list.
  TraceLog log{""};
  RequestTracer tracer;
  AspiLink aspi;
  DriveTable drives;
};

TEST(RequestTracer, WritesTheSimulatorsLinesPlusTheDrivesAnswers) {
  test::FakeSystem host;
  // Virtual time lets each 5 ms command pass without real waiting. Only target 2 holds a device.
  sim::SimSystem machine(host,
                         test::scenarioFrom(R"({"virtualTime": true, "adapters": [{"maxTargets": 4,
          "devices": [{"target": 2, "vendor": "KTV", "commandMs": 5}]}]})"));
  TracedRun run(machine);
  ASSERT_EQ(run.drives.driveCount, 1);

  std::vector<std::uint8_t> inquiry(96);
  // INQUIRY asking for 96 bytes, as allocation length byte 4 says.
  auto read = execBlock(2, {0x12, 0, 0, 0, 96, 0}, aspi::SRB_DIR_IN, inquiry);
  EXPECT_EQ(run.send(read), aspi::SS_COMP);
  // From here on the target's commands run under 7 seconds, then 7.5.
  aspi::SRB_GetSetTimeouts timeouts{};
  timeouts.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  timeouts.SRB_Flags = aspi::SRB_DIR_OUT;
  timeouts.SRB_Target = 2;
  // SRB_Timeout counts half-seconds here: 14 gives 7 s and 15 gives 7.5 s, as the lines checked
  // below show.
  timeouts.SRB_Timeout = 14;
  EXPECT_EQ(run.aspi.sendASPI32Command(&timeouts), aspi::SS_COMP);
  std::vector<std::uint8_t> sent{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // Mode 5 with a length of 9 in byte 8 sends the nine bytes. The trace records their crc32
  // instead of the data.
  auto write = execBlock(2, {0x3B, 5, 0, 0, 0, 0, 0, 0, 9, 0}, aspi::SRB_DIR_OUT, sent);
  EXPECT_EQ(run.send(write), aspi::SS_COMP);
  timeouts.SRB_Timeout = 15;
  EXPECT_EQ(run.aspi.sendASPI32Command(&timeouts), aspi::SS_COMP);
  std::vector<std::uint8_t> nothing;
  // An unknown opcode, which the simulated drive fails with SS_ERR and sense data.
  auto unknown = execBlock(2, {0xFF, 0, 0, 0, 0, 0}, 0, nothing);
  EXPECT_EQ(run.send(unknown), aspi::SS_ERR);
  // Target 3 has no device in the scenario.
  auto absent = execBlock(3, {0, 0, 0, 0, 0, 0}, 0, nothing);
  EXPECT_EQ(run.send(absent), aspi::SS_NO_DEVICE);

  // Line by line what the simulator wrote, the layer's answers and each command's time-out aside.
  const auto traced = run.log.lines();
  const auto simulated = machine.simulator().traceLines();
  // Equal counts mean the tracer neither adds nor drops a request line, and the time-out requests
  // are among them.
  ASSERT_EQ(traced.size(), simulated.size());
  for (std::size_t i = 0; i < traced.size(); ++i) {
    auto line = json::parse(traced[i]);
    // These fields exist only in the tracer's lines. They are removed so the rest must match the
    // simulator's text exactly.
    for (const char* extra : {"hostStatus", "targetStatus", "sense", "data"}) line.erase(extra);
    if (line["req"] == "exec") line.erase("timeout");
    EXPECT_EQ(line.dump(), simulated[i]) << "line " << i;
  }

  // lines(1) is the last line. Counting back from it: absent, unknown, second time-out, write,
  // first time-out, inquiry read at lines(6).
  const auto lines = [&](std::size_t fromEnd) {
    return json::parse(traced[traced.size() - fromEnd]);
  };
  EXPECT_EQ(lines(6)["data"], toHex(inquiry.data(), inquiry.size()));
  EXPECT_EQ(lines(6)["timeout"], 60);  // the default before the first time-out is set
  EXPECT_EQ(lines(4)["crc32"], "cbf43926");
  EXPECT_EQ(lines(4)["timeout"], 7);
  EXPECT_FALSE(lines(4).contains("data"));
  const json failed = lines(2);
  EXPECT_EQ(failed["timeout"], 7.5);
  EXPECT_EQ(failed["targetStatus"], 2);
  EXPECT_EQ(failed["hostStatus"], 0);
  EXPECT_EQ(failed["sense"], toHex(unknown.SenseArea, aspi::SENSE_LEN));
  EXPECT_EQ(failed["senseKey"], unknown.SenseArea[2] & 0x0F);
  // A request that found no device carries no sense field.
  EXPECT_FALSE(lines(1).contains("sense"));
}

TEST(RequestTracer, ReturnedDataIsCutAtTheDocumentedSizeAndSenseAtItsLength) {
  test::FakeSystem host;
  ScriptedLayer layer;
  layer.onCommand = [](aspi::SRB_ExecSCSICmd& block) {
    // Fills the whole buffer with counting bytes, so any cut in the trace is visible.
    if (block.CDBByte[0] == 0x3C) {
      for (std::uint32_t i = 0; i < block.SRB_BufLen; ++i) {
        block.SRB_BufPointer[i] = static_cast<std::uint8_t>(i);
      }
      return aspi::SS_COMP;
    }
    // Descriptor-format sense: NOT READY in byte 1.
    const std::uint8_t sense[8] = {0x72, 0x02, 0x04, 0x01, 0, 0, 0, 0};
    // Only SRB_SenseLen bytes are copied; with the 4 set below, the first four.
    std::copy(sense, sense + block.SRB_SenseLen, block.SenseArea);
    block.SRB_TargStat = 0x02;
    return aspi::SS_ERR;
  };
  ScriptedLibrarySystem library(host, layer);
  TracedRun run(library);
  ASSERT_EQ(run.drives.driveCount, 1);

  std::vector<std::uint8_t> buffer(4096);
  // Target 3 is the scripted layer's cdTarget. The allocation length in bytes 6 to 8 is 00 10 00h,
  // which is 4,096.
  auto readBuffer = execBlock(3, {0x3C, 2, 0, 0, 0, 0, 0, 0x10, 0, 0}, aspi::SRB_DIR_IN, buffer);
  run.send(readBuffer);
  const json read = run.last();
  EXPECT_EQ(read["len"], 4096);
  // len reports all 4,096 bytes, while the data field holds only kTracedDataLimit of them.
  EXPECT_EQ(read["data"], toHex(buffer.data(), kTracedDataLimit));

  std::vector<std::uint8_t> nothing;
  auto notReady = execBlock(3, {0, 0, 0, 0, 0, 0}, 0, nothing);
  notReady.SRB_SenseLen = 4;
  EXPECT_EQ(run.send(notReady), aspi::SS_ERR);
  const json failed = run.last();
  // Only the four requested sense bytes are shown. The sense key 2 comes from byte 1 of
  // descriptor-format sense, not from byte 2, which holds 04h.
  EXPECT_EQ(failed["sense"], "72020401");
  EXPECT_EQ(failed["senseKey"], 2);
}

TEST(RequestTracer, WaitsOnTheRunsClockForAPendingCommandAndRecordsItsEnd) {
  test::FakeSystem host;
  ScriptedLayer layer;
  aspi::SRB_ExecSCSICmd* pending = nullptr;
  // The handler keeps the block and answers SS_PENDING, so the layer leaves SRB_Status for the
  // test to set.
  layer.onCommand = [&pending](aspi::SRB_ExecSCSICmd& block) {
    pending = &block;
    return aspi::SS_PENDING;
  };
  // The layer finishes while the trace waits, at its third millisecond.
  host.afterSleep = [&] {
    // The command completes only after the third sleep the tracer makes.
    if (pending == nullptr || host.sleeps.size() < 3) return;
    pending->SRB_BufPointer[0] = 0x5A;
    // Stored atomically because the waiting side reads SRB_Status while polling.
    std::atomic_ref<std::uint8_t>(pending->SRB_Status).store(aspi::SS_COMP);
    pending = nullptr;
  };
  ScriptedLibrarySystem library(host, layer);
  TracedRun run(library);

  std::vector<std::uint8_t> byte(1);
  auto read = execBlock(3, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, aspi::SRB_DIR_IN, byte);
  EXPECT_EQ(run.send(read), aspi::SS_COMP);
  // The tracer polls with 1 ms sleeps and stops at the first poll that sees completion.
  EXPECT_EQ(host.sleeps, (std::vector<std::uint32_t>{1, 1, 1}));
  EXPECT_EQ(run.last()["status"], aspi::SS_COMP);
  EXPECT_EQ(run.last()["data"], "5A");
}

// Each reading of the clock moves it a second on.
class RunningClock : public test::FakeSystem {
 public:
  // Each clock reading adds 1,000 ms, so a time-out runs out after a few reads, whatever the
  // sleeps.
  std::uint64_t nowMs() override { return clockMs += 1000; }
};

TEST(RequestTracer, GivesUpWaitingAfterTheTimeoutAndLeavesTheCommandPending) {
  RunningClock host;
  ScriptedLayer layer;
  // Every command stays pending forever.
  layer.onCommand = [](aspi::SRB_ExecSCSICmd&) { return aspi::SS_PENDING; };
  ScriptedLibrarySystem library(host, layer);
  TracedRun run(library);

  aspi::SRB_GetSetTimeouts timeouts{};
  timeouts.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  timeouts.SRB_Flags = aspi::SRB_DIR_OUT;
  timeouts.SRB_Target = 3;
  timeouts.SRB_Timeout = 4;  // two seconds
  run.aspi.sendASPI32Command(&timeouts);

  std::vector<std::uint8_t> nothing;
  auto stuck = execBlock(3, {0, 0, 0, 0, 0, 0}, 0, nothing);
  const std::uint64_t before = host.clockMs;
  // After giving up, the tracer passes the pending status through unchanged and still writes a
  // line.
  EXPECT_EQ(run.send(stuck), aspi::SS_PENDING);
  EXPECT_EQ(run.last()["status"], aspi::SS_PENDING);
  // Two seconds of time-out and the grace after it, not the one-minute default.
  EXPECT_LT(host.clockMs - before, 10000u);
}

}  // namespace
}  // namespace romlift::layer
