// Layers that answer SS_PENDING and complete the request later, the way real ASPI layers do,
// on virtual time: the ASPI route sleeps between looks at the status, takes the sense bytes only
// once the request has ended, and gives up on a request the layer never completes: it aborts
// it and fails the command, and sends nothing more while the layer keeps the request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "drive/commands.h"
#include "drive/request_wait.h"
#include "fake_system.h"
#include "fake_window.h"
#include "sim/sim_system.h"
#include "sim_rig.h"

namespace romlift {
namespace {

// A layer whose exec requests end at a set time of the test's clock, or never. Plain entry
// points carry no context, so the test's one layer lives here.
struct LaterLayer {
  std::optional<std::uint64_t> completeAtMs;  // nullopt: the request never completes
  std::uint8_t finalStatus = aspi::SS_COMP;
  std::uint8_t senseKey = 0;
  bool confirmsAbort = true;

  aspi::SRB_ExecSCSICmd* pending = nullptr;
  std::vector<std::uint8_t> requests;  // SRB_Cmd of every request, time-outs left out
  void* abortTarget = nullptr;

  void completeIfDue(std::uint64_t nowMs) {
    if (pending == nullptr || !completeAtMs || nowMs < *completeAtMs) return;
    pending->SenseArea[2] = senseKey;
    end(finalStatus);
  }
  void end(std::uint8_t status) {
    std::atomic_ref<std::uint8_t>(pending->SRB_Status).store(status);
    pending = nullptr;
  }
};

LaterLayer* layer = nullptr;

std::uint32_t ROMLIFT_ASPI_CALL laterSend(void* srb) {
  auto* header = static_cast<aspi::SRB_Header*>(srb);
  if (header->SRB_Cmd == aspi::SC_GETSET_TIMEOUTS) {
    header->SRB_Status = aspi::SS_COMP;
    return aspi::SS_COMP;
  }
  layer->requests.push_back(header->SRB_Cmd);
  if (header->SRB_Cmd == aspi::SC_ABORT_SRB) {
    layer->abortTarget = static_cast<aspi::SRB_Abort*>(srb)->SRB_ToAbort;
    if (layer->confirmsAbort && layer->pending != nullptr) layer->end(aspi::SS_ABORTED);
    header->SRB_Status = aspi::SS_COMP;
    return aspi::SS_COMP;
  }
  layer->pending = static_cast<aspi::SRB_ExecSCSICmd*>(srb);
  std::atomic_ref<std::uint8_t>(header->SRB_Status).store(aspi::SS_PENDING);
  return aspi::SS_PENDING;
}

// One drive behind the layer, reached with the shipped 90-second limit, and a clock that only
// sleeps move.
struct LaterRig {
  LaterRig() {
    layer = &later;
    route.link().sendASPI32Command = &laterSend;
    drives.append(DriveInfo{0, 0});
    system.afterSleep = [this] { later.completeIfDue(system.clockMs); };
  }
  ~LaterRig() { layer = nullptr; }

  LaterLayer later;
  test::FakeSystem system;
  test::FakeWindow window;
  FormState form{window};
  app::Shell shell{form, system, [] {}};
  app::FormReporter reporter{form, shell};
  DriveTable drives;
  AspiRoute route{system, drives};
  DriveAccess devices{system, route, drives, reporter};
  DriveLink drive{devices.device(0), std::chrono::seconds(90)};
};

constexpr std::uint8_t kExec = aspi::SC_EXEC_SCSI_CMD;
constexpr std::uint8_t kAbort = aspi::SC_ABORT_SRB;

TEST(AspiDeviceWaiting, SleepsBetweenLooksAndTakesTheSenseOnceTheRequestHasEnded) {
  LaterRig rig;
  rig.later.completeAtMs = 3;
  rig.later.finalStatus = aspi::SS_ERR;
  rig.later.senseKey = 0x0B;
  const Outcome outcome = testUnitReady(rig.drive);
  EXPECT_FALSE(outcome.good);
  EXPECT_EQ(outcome.sense[2], 0x0B);
  EXPECT_EQ(rig.devices.lastSense()[2], 0x0B);
  EXPECT_EQ(rig.window.processMessagesCount, 1);
  EXPECT_EQ(rig.system.sleeps, (std::vector<std::uint32_t>{1, 1, 1}));
}

TEST(AspiDeviceWaiting, ALongCommandIsLookedAtWithPausesUpToTheCap) {
  // Five seconds, within the first command's seven.
  LaterRig rig;
  rig.later.completeAtMs = 5000;
  EXPECT_TRUE(testUnitReady(rig.drive).good);
  EXPECT_EQ(rig.later.requests, (std::vector<std::uint8_t>{kExec}));
  const auto& sleeps = rig.system.sleeps;
  EXPECT_EQ(*std::max_element(sleeps.begin(), sleeps.end()), kPauseCapMs);
  EXPECT_EQ(rig.system.fineSleepsOpen, 0);
  // Found ended within one pause of its end.
  EXPECT_GE(rig.system.clockMs, 5000u);
  EXPECT_LT(rig.system.clockMs, 5000u + kPauseCapMs);
}

TEST(AspiDeviceWaiting, ARequestThatNeverEndsIsAbortedAfterItsTimeOutAndTheMargin) {
  LaterRig rig;
  const Outcome outcome = testUnitReady(rig.drive);
  EXPECT_FALSE(outcome.good);
  EXPECT_TRUE(outcome.timedOut);
  // The first command of a run has the seven-second time-out.
  EXPECT_EQ(rig.system.clockMs, kFirstCommandTimeout.count() * 1000u + kLayerTimeoutMarginMs);
  EXPECT_EQ(rig.later.requests, (std::vector<std::uint8_t>{kExec, kAbort}));
  EXPECT_EQ(rig.later.abortTarget, &rig.route.request().block);
  EXPECT_FALSE(outcome.unitAttention());  // a timed-out command has no sense of its own
  EXPECT_EQ(rig.window.processMessagesCount, 1);

  // The layer gave the request back, so the next command goes out, with the run's limit.
  rig.later.completeAtMs = rig.system.clockMs + 50;
  EXPECT_TRUE(testUnitReady(rig.drive).good);
  EXPECT_EQ(rig.later.requests, (std::vector<std::uint8_t>{kExec, kAbort, kExec}));
}

TEST(AspiDeviceWaiting, NothingMoreIsSentWhileTheLayerKeepsARequestItCouldNotAbort) {
  LaterRig rig;
  rig.later.confirmsAbort = false;
  // The run's first command ends at once; the next one, with the run's limit, never.
  rig.later.completeAtMs = 0;
  ASSERT_TRUE(testUnitReady(rig.drive).good);
  rig.later.completeAtMs.reset();
  const std::uint64_t start = rig.system.clockMs;
  EXPECT_FALSE(testUnitReady(rig.drive).good);
  EXPECT_EQ(rig.system.clockMs - start, 90'000u + kLayerTimeoutMarginMs + kAbortGraceMs);

  // The block and the request's data still belong to the layer: later commands fail unsent.
  EXPECT_FALSE(testUnitReady(rig.drive).sent);
  EXPECT_FALSE(inquiry(rig.drive, 96, 0).outcome.sent);
  EXPECT_EQ(rig.later.requests, (std::vector<std::uint8_t>{kExec, kExec, kAbort}));
}

// The long wait on the simulation's virtual clock, whose worker thread is real: a programming
// command the layer never completes ends in the "Time Out" box and a failure, no endless wait.
TEST(AspiDeviceWaiting, ALongWaitThatNeverEndsTimesOut) {
  LaterLayer later;
  layer = &later;
  test::FakeSystem host;
  sim::Scenario scenario;
  scenario.virtualTime = true;
  sim::SimSystem system(host, scenario);
  test::FakeWindow window;
  FormState form(window);
  form.setProgressRange(0, 90);
  app::Shell shell(form, system, [] {});
  app::FormReporter reporter(form, shell);
  DriveTable drives;
  drives.append(DriveInfo{0, 0});
  AspiRoute route(system, drives);
  route.link().sendASPI32Command = &laterSend;
  DriveAccess devices(system, route, drives, reporter);
  DriveLink drive{devices.device(0), std::chrono::seconds(90)};
  window.expectMessageBox("Time Out", "OK", kMbOk);

  EXPECT_TRUE(programFlash(drive, 0x04).timedOut);
  EXPECT_EQ(later.requests, (std::vector<std::uint8_t>{kExec, kAbort}));
  EXPECT_EQ(system.nowMs(), 90'000u + kLayerTimeoutMarginMs);
  EXPECT_EQ(window.statusText, "Reload");
  layer = nullptr;
}

// The simulator completing later, as a real layer does: the same answers as one completing
// at once, each command found ended within one pause of its end, and the same times on every
// run.
TEST(AspiDeviceWaiting, ASimulatorCompletingLaterGivesTheSameAnswersOnTime) {
  struct RunOutcome {
    std::vector<bool> results;
    std::vector<std::string> cdbs;
    std::uint64_t endMs = 0;
    std::vector<std::string> trace;
  };
  auto run = [](const std::string& completion) {
    test::SimRig rig(R"({"virtualTime": true, "completion": ")" + completion +
                     R"(", "adapters": [{ "devices": [{ "target": 1, "vendor": "KTV",
        "revision": "1.01", "vendorQuery": true, "commandMs": 3, "programMs": 2500,
        "faults": [{ "cdb": "00", "nth": 2, "senseKey": 6 }] }] }]})");
    rig.discover();
    rig.commandTimeout = std::chrono::seconds(90);
    rig.form.setProgressRange(0, 90);
    DriveLink drive = rig.link(0);
    RunOutcome out;
    out.results.push_back(inquiry(drive, 96, 0).outcome.good);
    out.results.push_back(testUnitReady(drive).good);
    out.results.push_back(testUnitReady(drive).good);
    out.results.push_back(programFlash(drive, 0x04).good);
    drive.longWait = false;
    out.results.push_back(testUnitReady(drive).good);
    out.cdbs = rig.cdbs();
    out.endMs = rig.simulator().clock().nowMs();
    out.trace = rig.simulator().traceLines();
    EXPECT_EQ(rig.devices.lastSense()[2], 0x06);
    return out;
  };
  const RunOutcome now = run("now");
  const RunOutcome later = run("later");
  EXPECT_EQ(later.results, (std::vector<bool>{true, true, false, true, true}));
  EXPECT_EQ(later.results, now.results);
  EXPECT_EQ(later.cdbs, now.cdbs);
  EXPECT_GT(later.endMs, now.endMs);
  EXPECT_LE(later.endMs, now.endMs + 5 * kPauseCapMs);
  EXPECT_EQ(run("later").trace, later.trace);
}

}  // namespace
}  // namespace romlift
