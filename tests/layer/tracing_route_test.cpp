// The trace in front of a route that is not the ASPI library: one exec line per command with
// the fields, order and values of the ASPI trampolines' lines, the drive's address from the
// drive table and the time-out the route runs the command under.
#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>
#include <vector>

#include "drive/route.h"
#include "fake_system.h"
#include "platform/layer/trace_log.h"
#include "platform/layer/tracing_route.h"

namespace romlift::layer {
namespace {

using std::chrono::seconds;

// Two drives at adapter 1, targets 4 and 6; each command is answered with the next outcome,
// an in-command's bytes filled with 0xA5.
class ScriptedRoute final : public Route, public Device {
 public:
  void discover(DriveTable& drives) override {
    drives.append({1, 4});
    drives.append({1, 6});
  }
  Device& device(std::uint8_t index) override {
    devices.push_back(index);
    return *this;
  }
  bool setTimeout(std::uint8_t, seconds) override { return timeoutsTaken; }
  void release() override { released = true; }
  std::vector<UnusableDrive> unusableDrives() const override { return {UnusableDrive{}}; }
  void keepOnly(const std::vector<DriveInfo>& needed) override { kept = needed.size(); }
  Outcome execute(const Command& command) override {
    if (command.direction == Direction::in) {
      std::fill(command.data.begin(), command.data.end(), std::uint8_t{0xA5});
    }
    Outcome outcome = outcomes.front();
    outcomes.pop_front();
    return outcome;
  }

  std::deque<Outcome> outcomes;
  std::vector<std::uint8_t> devices;
  bool timeoutsTaken = true;
  bool released = false;
  std::size_t kept = 0;
};

Outcome completed(std::size_t received = 0) {
  Outcome outcome;
  outcome.sent = true;
  outcome.good = true;
  outcome.received = received;
  return outcome;
}

Command command(std::vector<std::uint8_t> cdb, Direction direction,
                std::vector<std::uint8_t>& data) {
  Command made;
  std::copy(cdb.begin(), cdb.end(), made.cdb.begin());
  made.direction = direction;
  made.data = data;
  return made;
}

class TracingRouteTest : public ::testing::Test {
 protected:
  TracingRouteTest() : first(traced.device(0)) {
    host.clockMs = 1000;
    traced.discover(drives);
  }
  std::string last() const { return log.lines().back(); }

  test::FakeSystem host;
  ScriptedRoute inner;
  TraceLog log{""};
  TracingRoute traced{inner, host, log, seconds(60)};
  // Taken before discovery, as the drives' front takes each drive's device.
  Device& first;
  DriveTable drives;
};

TEST_F(TracingRouteTest, WritesTheExecLineOfEachCommandAsItEnded) {
  ASSERT_EQ(drives.driveCount, 2);
  std::vector<std::uint8_t> answer(4);
  inner.outcomes.push_back(completed(4));
  EXPECT_TRUE(traced.device(1).execute(command({0x12, 0, 0, 0, 4, 0}, Direction::in, answer)).good);
  EXPECT_EQ(last(),
            R"({"t":1000,"req":"exec","ha":1,"target":6,"lun":0,"cdb":"120000000400000000000000",)"
            R"("dir":"in","len":4,"status":1,"senseKey":0,"timeout":60,"data":"A5A5A5A5"})");

  EXPECT_TRUE(traced.setTimeout(0, seconds(7)));
  std::vector<std::uint8_t> sent{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  inner.outcomes.push_back(completed());
  host.clockMs = 1500;
  first.execute(command({0x3B, 5, 0, 0, 0, 0, 0, 0, 9, 0}, Direction::out, sent));
  EXPECT_EQ(last(),
            R"({"t":1500,"req":"exec","ha":1,"target":4,"lun":0,"cdb":"3B0500000000000009000000",)"
            R"("dir":"out","len":9,"crc32":"cbf43926","status":1,"senseKey":0,"timeout":7})");

  // A unit attention, in the sense bytes every command asks for.
  Outcome attention;
  attention.sent = true;
  attention.targetStatus = 0x02;
  attention.sense = {0x70, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x29, 0x00, 0xEE, 0xEE};
  inner.outcomes.push_back(attention);
  std::vector<std::uint8_t> none;
  traced.device(0).execute(command({0x00}, Direction::none, none));
  EXPECT_EQ(last(),
            R"({"t":1500,"req":"exec","ha":1,"target":4,"lun":0,"cdb":"000000000000000000000000",)"
            R"("dir":"none","len":0,"status":4,"senseKey":6,"timeout":7,"hostStatus":0,)"
            R"("targetStatus":2,"sense":"700006000000000A000000002900","asc":41,"ascq":0})");

  Outcome timedOut;
  timedOut.sent = true;
  timedOut.timedOut = true;
  timedOut.hostStatus = 0x09;
  inner.outcomes.push_back(timedOut);
  traced.device(0).execute(command({0x3B, 5, 0, 0, 0, 0, 0, 0, 9, 0}, Direction::out, sent));
  EXPECT_EQ(last(),
            R"({"t":1500,"req":"exec","ha":1,"target":4,"lun":0,"cdb":"3B0500000000000009000000",)"
            R"("dir":"out","len":9,"crc32":"cbf43926","status":4,"senseKey":0,"timeout":7,)"
            R"("hostStatus":9,"targetStatus":0})");
}

// A command the route refused never reached a drive: no data went anywhere, and no bus or drive
// said anything of it.
TEST_F(TracingRouteTest, ACommandRefusedUnsentSaysSo) {
  std::vector<std::uint8_t> sent{'1', '2', '3'};
  inner.outcomes.push_back(Outcome{});
  EXPECT_FALSE(traced.device(0)
                   .execute(command({0x3B, 5, 0, 0, 0, 0, 0, 0, 3, 0}, Direction::out, sent))
                   .sent);
  EXPECT_EQ(last(),
            R"({"t":1000,"req":"exec","ha":1,"target":4,"lun":0,"cdb":"3B0500000000000003000000",)"
            R"("dir":"out","len":3,"status":4,"senseKey":0,"timeout":60,"sent":false})");
}

TEST_F(TracingRouteTest, LeavesTheDrivesAndTheirTimeOutsToTheRouteItTraces) {
  // What the route says of its drives, and which it keeps, is the inner route's.
  EXPECT_EQ(traced.unusableDrives().size(), 1u);
  traced.keepOnly({DriveInfo{1, 4}});
  EXPECT_EQ(inner.kept, 1u);

  inner.timeoutsTaken = false;
  EXPECT_FALSE(traced.setTimeout(0, seconds(7)));
  inner.timeoutsTaken = true;
  EXPECT_TRUE(traced.setTimeout(1, seconds(90)));
  EXPECT_TRUE(traced.setTimeout(1, seconds(0)));  // the default again
  std::vector<std::uint8_t> none;
  for (const std::uint8_t drive : {std::uint8_t{0}, std::uint8_t{1}}) {
    inner.outcomes.push_back(completed());
    traced.device(drive).execute(command({0x00}, Direction::none, none));
    EXPECT_EQ(nlohmann::json::parse(last())["timeout"], 60) << int{drive};
  }

  const std::size_t lines = log.lines().size();
  inner.outcomes.push_back(Outcome{});
  EXPECT_FALSE(traced.device(2).execute(command({0x00}, Direction::none, none)).sent);
  traced.release();
  EXPECT_TRUE(inner.released);
  EXPECT_EQ(log.lines().size(), lines);
}

}  // namespace
}  // namespace romlift::layer
