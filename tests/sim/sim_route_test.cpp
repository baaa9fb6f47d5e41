// The simulated drives as a route of their own: which drives it finds, and every fact of a
// command reaching the procedure as it is (a short or empty answer, the drive's refusal with its
// sense, a time-out, a command refused unsent), each recorded once in the simulator's trace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

#include "drive/commands.h"
#include "scsi/codes.h"
#include "sim/sim_route.h"
#include "sim_machine.h"

namespace romlift::sim {
namespace {

using namespace std::chrono_literals;

std::vector<nlohmann::json> execs(const Simulator& simulator) {
  std::vector<nlohmann::json> lines;
  for (const auto& text : simulator.traceLines()) {
    auto line = nlohmann::json::parse(text);
    if (line["req"] == "exec") lines.push_back(std::move(line));
  }
  return lines;
}

TEST(SimRoute, FindsTheCdDvdDrivesAtLunZeroWithinEachAdaptersTargetsInOrder) {
  SimMachine m(R"({"virtualTime": true, "adapters": [
      { "maxTargets": 8, "devices": [{ "target": 5 }, { "target": 2 }, { "target": 1, "type": 0 },
                                     { "target": 3, "lun": 1 }, { "target": 9 }] },
      { "maxTargets": 16, "devices": [{ "target": 9 }] }]})");
  SimRoute route(m.simulator);
  DriveTable drives;
  route.discover(drives);
  ASSERT_EQ(drives.driveCount, 3);
  const std::vector<std::pair<int, int>> found = {
      {drives.drives[0].hostAdapter, drives.drives[0].target},
      {drives.drives[1].hostAdapter, drives.drives[1].target},
      {drives.drives[2].hostAdapter, drives.drives[2].target}};
  EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{0, 2}, {0, 5}, {1, 9}}));

  // One drive chosen: the others are found, and not taken.
  SimRoute again(m.simulator);
  DriveTable one;
  one.chosen = DriveInfo{0, 5};
  again.discover(one);
  ASSERT_EQ(one.driveCount, 1);
  EXPECT_EQ(one.drives[0].target, 5);
  EXPECT_EQ(one.notChosen.size(), 2u);
}

TEST(SimRoute, EveryFactOfACommandReachesTheProcedure) {
  SimMachine m(R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 0,
      "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01", "vendorQuery": true,
      "faults": [{ "cdb": "F30F02", "nth": 1, "dataLength": 100 },
                 { "cdb": "F30F02", "nth": 2, "dataLength": 0 },
                 { "cdb": "12", "nth": 2, "senseKey": 5, "asc": 36 },
                 { "cdb": "00", "nth": 1, "ms": 30000 }] }] }]})");
  SimRoute route(m.simulator);
  DriveTable drives;
  route.discover(drives);
  ASSERT_TRUE(route.setTimeout(0, 10s));
  DriveLink drive{route.device(0), 10s};

  const Reply<InfoBlock> shortBlock = readInfoBlock(drive, 7);
  EXPECT_TRUE(shortBlock.outcome.good);
  EXPECT_EQ(shortBlock.outcome.received, 100u);
  EXPECT_FALSE(shortBlock.answer) << "a short block is no block";
  const Reply<InfoBlock> emptyBlock = readInfoBlock(drive, 7);
  EXPECT_EQ(emptyBlock.outcome.received, 0u);
  EXPECT_FALSE(emptyBlock.answer);
  EXPECT_EQ(readInfoBlock(drive, 7).outcome.received, 128u);

  ASSERT_TRUE(inquiry(drive, 96, 0).answer);
  const Reply<InquiryAnswer> refused = inquiry(drive, 96, 0);
  EXPECT_TRUE(refused.outcome.sent);
  EXPECT_TRUE(refused.outcome.illegalRequest());
  EXPECT_EQ(refused.outcome.senseFacts()->asc, 36);
  EXPECT_FALSE(refused.answer);

  // Ended at the drive's time-out, whatever it would have answered later.
  const std::uint64_t before = m.clock.nowMs();
  const Outcome late = testUnitReady(drive);
  EXPECT_TRUE(late.timedOut);
  EXPECT_FALSE(late.good);
  EXPECT_EQ(m.clock.nowMs() - before, 10'000u);

  // Each command once in the trace, as the ASPI face records it.
  const auto lines = execs(m.simulator);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0]["cdb"], "F30F02000000070080000000");
  EXPECT_EQ(lines[0]["status"], 1);
  EXPECT_EQ(lines[4]["status"], 4);
  EXPECT_EQ(lines[4]["senseKey"], 5);
  EXPECT_EQ(lines[5]["timedOut"], true);

  // Let go: nothing more reaches a drive.
  route.release();
  EXPECT_FALSE(testUnitReady(drive).sent);
  EXPECT_FALSE(route.setTimeout(0, 10s));
  EXPECT_EQ(execs(m.simulator).size(), 6u);
}

}  // namespace
}  // namespace romlift::sim
