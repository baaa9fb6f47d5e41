// What every route shares, on a route of recording devices: when a drive's time-out is set, the
// unit-attention resend, the sense kept for the run, and the commands no route may see.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "drive/commands.h"
#include "drive/drive_access.h"
#include "fake_system.h"
#include "recording_device.h"
#include "scsi/codes.h"
#include "scsi/sense.h"

namespace romlift {
namespace {

using test::RecordingDevice;
using namespace std::chrono_literals;

// Two drives, each a recording device; every time-out set is kept as "drive:seconds".
class RecordingRoute final : public Route {
 public:
  void discover(DriveTable& table) override {
    table.append({0, 0});
    table.append({0, 1});
  }
  Device& device(std::uint8_t index) override { return index < 2 ? drives[index] : absent; }
  bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) override {
    timeouts.push_back(std::to_string(index) + ":" + std::to_string(timeout.count()));
    return timeoutsTake;
  }
  void release() override {}

  RecordingDevice drives[2];
  RecordingDevice absent;
  std::vector<std::string> timeouts;
  bool timeoutsTake = true;
};

class CountingWatch final : public CommandWatch {
 public:
  void commandEnded() override { ++ended; }
  void longWaitStarted() override { ++longWaits; }
  void longWaitSecond() override {}
  void longWaitEnded(bool) override {}
  void timeoutNotSet() override { ++notSet; }
  void changeStarting(std::uint8_t drive) override { changing.push_back(drive); }

  int ended = 0;
  int longWaits = 0;
  int notSet = 0;
  std::vector<std::uint8_t> changing;
};

struct AccessRig {
  AccessRig() { route.discover(drives); }
  DriveLink link(std::uint8_t index) { return {access.device(index), 90s}; }

  test::FakeSystem system;
  RecordingRoute route;
  DriveTable drives;
  CountingWatch watch;
  DriveAccess access{system, route, drives, watch};
};

RecordingDevice::Answer unitAttention() {
  RecordingDevice::Answer answer;
  answer.outcome = Outcome{};
  answer.outcome.sent = true;
  answer.outcome.targetStatus = scsi::kCheckCondition;
  const auto sense = scsi::fixedSense({scsi::kUnitAttention, 0x29, 0x00});
  std::copy(sense.begin(), sense.end(), answer.outcome.sense.begin());
  return answer;
}

// The first synchronous command of the run gets 7 s, whichever drive it goes to; every WRITE
// BUFFER and every long-wait command sets the command's own; any other runs under the one set
// last. Each route is told, so a command runs as long on every route.
TEST(DriveAccess, SetsADrivesTimeOutWhereTheRuleSaysAndNowhereElse) {
  AccessRig rig;
  DriveLink first = rig.link(1);
  DriveLink other = rig.link(0);
  std::array<std::uint8_t, 8> bytes{};
  programFlash(other, 0x04);  // long: sets 90, and is not the first synchronous command
  other.longWait = false;
  testUnitReady(first);
  writeBuffer(first, 0x05, 0, 0, bytes, 0);
  inquiry(first, 96, 0);
  testUnitReady(other);
  EXPECT_EQ(rig.route.timeouts, (std::vector<std::string>{"0:90", "1:7", "1:90"}));
  EXPECT_EQ(rig.route.drives[1].log[0].timeout, 7s);
  EXPECT_EQ(rig.route.drives[1].log[1].timeout, 90s);
  EXPECT_EQ(rig.watch.notSet, 0);
}

TEST(DriveAccess, ATimeOutTheRouteCannotSetIsToldAndTheCommandStillGoes) {
  AccessRig rig;
  rig.route.timeoutsTake = false;
  DriveLink drive = rig.link(0);
  EXPECT_TRUE(testUnitReady(drive).good);
  EXPECT_EQ(rig.watch.notSet, 1);
  EXPECT_EQ(rig.route.drives[0].log.size(), 1u);
}

// A unit attention means the command was not carried out: it goes again, at most three times,
// with nothing of the refused answer left; TEST UNIT READY is how a reloading drive's are
// collected and goes once.
TEST(DriveAccess, SendsACommandAnsweredWithUnitAttentionAgainAtMostThreeTimes) {
  struct Case {
    const char* name;
    int attentions;  // answered before the drive completes
    bool testUnitReady;
    std::size_t sends;
    bool good;
  };
  const Case cases[] = {
      {"one", 1, false, 2, true},
      {"three", 3, false, 4, true},
      {"four", 4, false, 4, false},
      {"test unit ready", 1, true, 1, false},
  };
  for (const Case& c : cases) {
    AccessRig rig;
    int left = c.attentions;
    rig.route.drives[0].answer = [&left](const RecordingDevice::Sent&) {
      if (left-- > 0) return unitAttention();
      RecordingDevice::Answer done;
      done.bytes.assign(96, 0x00);
      done.bytes[0] = 0x05;
      return done;
    };
    DriveLink drive = rig.link(0);
    const Outcome outcome = c.testUnitReady ? testUnitReady(drive) : inquiry(drive, 96, 0).outcome;
    EXPECT_EQ(rig.route.drives[0].log.size(), c.sends) << c.name;
    EXPECT_EQ(outcome.good, c.good) << c.name;
    EXPECT_EQ(rig.watch.ended, static_cast<int>(c.sends)) << c.name;
    EXPECT_EQ(rig.access.unitAttentions().size(),
              c.testUnitReady ? 0u : std::min<std::size_t>(c.sends - 1, 3))
        << c.name;
    if (!c.testUnitReady && c.attentions > 0) {
      EXPECT_EQ(rig.access.unitAttentions()[0].asc, 0x29) << c.name;
    }
    EXPECT_EQ(rig.access.lastSense()[2] & 0x0F, scsi::kUnitAttention) << c.name;
  }
}

// A drive outside the table, or more data than one command moves, never reaches the route;
// the window hears of a change only for a command that may go.
TEST(DriveAccess, CommandsNoRouteMaySeeAreRefusedUnsent) {
  AccessRig rig;
  std::vector<std::uint8_t> tooMuch(kMaxTransferLength + 1);
  DriveLink beyond = rig.link(2);
  DriveLink drive = rig.link(0);
  EXPECT_FALSE(testUnitReady(beyond).sent);
  EXPECT_FALSE(drive.device.execute({{scsi::kWriteBuffer}, Direction::out, tooMuch, 90s}).sent);
  EXPECT_TRUE(rig.route.absent.log.empty());
  EXPECT_TRUE(rig.route.drives[0].log.empty());
  EXPECT_TRUE(rig.watch.changing.empty());
  EXPECT_EQ(rig.watch.ended, 0);
}

// What a command reads starts from zeros: whatever the buffer held before is not an answer.
TEST(DriveAccess, ADataInBufferStartsFromZeros) {
  AccessRig rig;
  std::vector<std::uint8_t> bytes(16, 0xEE);
  DriveLink drive = rig.link(0);
  EXPECT_TRUE(drive.device.execute({{0xF3, 0x0F, 0x00}, Direction::in, bytes, 90s}).good);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 0x00));
}

}  // namespace
}  // namespace romlift
