// A command through an sg node: the request written to the node once, its answer read back.
// However the wait for the answer goes (reads before it is there, signals ending the wait), the
// kernel is handed the request once; a request it does not take was not sent; an answer that
// never comes is a time-out, and the drive gets nothing more, since the command may still be in
// it. A block node, which has no such interface, keeps SG_IO.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <sstream>
#include <vector>

#include "drive/aspi.h"
#include "fake_sg_calls.h"
#include "platform/linux_sg/sg_exchange.h"
#include "platform/linux_sg/sg_layer.h"
#include "route_command.h"

namespace romlift::linux_sg {
namespace {

const std::vector<std::uint8_t> kBlock = {0x3B, 5, 0, 0, 0, 0, 0, 0x10, 0, 0};
const std::vector<std::uint8_t> kRead = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
// The route's default time-out before the first one is set, and how long its answer is awaited.
constexpr int kAwaitedMs = 60000 + static_cast<int>(kAnswerGraceMs);

// The command bytes as the kernel is given them: every command block is 12 bytes long.
std::vector<std::uint8_t> padded(std::vector<std::uint8_t> cdb) {
  cdb.resize(kCdbLength);
  return cdb;
}

// One drive at 2:0:3:0 (adapter 0, target 3), taken for an update.
class SgExchangeTest : public ::testing::Test {
 protected:
  SgExchangeTest() {
    EXPECT_TRUE(layer.attach(DriveUse::update).empty());
    found.emplace(layer);
  }

  // Sends a firmware block; how it went.
  Outcome sendBlock() {
    return found->route.device(0).execute(routeCommand(kBlock, Direction::out, image));
  }
  Outcome sendRead(std::vector<std::uint8_t>& data) {
    return found->route.device(0).execute(routeCommand(kRead, Direction::in, data));
  }

  FakeSgCalls calls{{{.name = "sg5", .address = "2:0:3:0"}}};
  std::ostringstream notices;
  SgLayer layer{calls, notices};
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(4096, 0x11);
  std::optional<DiscoveredRoute> found;
};

struct WaitCase {
  const char* name;
  std::deque<int> readsBeforeTheAnswer;
  int waitsInterrupted;
};

class AnswerAwaited : public SgExchangeTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(AnswerAwaited, TheBlockIsWrittenOnceAndItsAnswerReadBack) {
  const WaitCase& c = GetParam();
  calls.readsBeforeTheAnswer = c.readsBeforeTheAnswer;
  calls.waitsInterrupted = c.waitsInterrupted;
  calls.onSgIo = [](const std::string&, sg_io_hdr_t& request) {
    // The drive refuses the block: its answer, not a default, must reach the caller.
    request.status = 0x02;
    request.masked_status = 0x01;
    request.driver_status = 0x08;
    request.sbp[0] = 0x70;
    request.sbp[2] = 0x05;
    request.sbp[12] = 0x26;
    request.sb_len_wr = 18;
    return 0;
  };
  const Outcome block = sendBlock();

  ASSERT_EQ(calls.written.size(), 1u);
  const sg_io_hdr_t& sent = calls.written[0].request;
  EXPECT_EQ(calls.written[0].node, "/dev/sg5");
  EXPECT_EQ(calls.written[0].cdb, padded(kBlock));
  EXPECT_EQ(sent.interface_id, 'S');
  EXPECT_EQ(sent.dxfer_direction, SG_DXFER_TO_DEV);
  EXPECT_EQ(sent.dxferp, image.data());
  EXPECT_EQ(sent.dxfer_len, 4096u);
  EXPECT_EQ(sent.timeout, 60000u);
  EXPECT_EQ(calls.sgIoCalls, 0);
  for (const int wait : calls.waits) EXPECT_EQ(wait, kAwaitedMs);

  EXPECT_TRUE(block.sent);
  EXPECT_FALSE(block.good);
  EXPECT_EQ(block.hostStatus, aspi::HASTAT_OK);
  EXPECT_EQ(block.targetStatus, 0x02);
  EXPECT_TRUE(block.illegalRequest());
  EXPECT_EQ(block.sense[12], 0x26);
  EXPECT_EQ(notices.str(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, AnswerAwaited,
    ::testing::Values(WaitCase{"AnsweredAtTheFirstRead", {}, 0},
                      WaitCase{"ReadBeforeTheAnswer", {-EAGAIN, -EAGAIN}, 0},
                      WaitCase{"ReadsInterrupted", {-EINTR, -EINTR, -EINTR}, 0},
                      WaitCase{"WaitsInterrupted", {-EAGAIN, -EAGAIN, -EINTR, -EAGAIN}, 3}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SgExchangeTest, EveryRequestHasItsOwnPackIdAndTheAnswerOfAnotherIsNotTaken) {
  sendBlock();
  sendBlock();
  ASSERT_EQ(calls.written.size(), 2u);
  EXPECT_NE(calls.written[0].request.pack_id, calls.written[1].request.pack_id);

  calls.answerOfAnother = true;
  const Outcome block = sendBlock();
  EXPECT_TRUE(block.sent);
  EXPECT_TRUE(block.timedOut);
  EXPECT_EQ(block.hostStatus, aspi::HASTAT_TIMEOUT);
  EXPECT_EQ(calls.written.size(), 3u);
}

TEST_F(SgExchangeTest, ARequestTheKernelDoesNotTakeWasNotSent) {
  calls.onSgIo = [](const std::string&, sg_io_hdr_t&) { return -ENOMEM; };
  EXPECT_FALSE(sendBlock().sent);
  EXPECT_TRUE(calls.written.empty());
  EXPECT_EQ(calls.reads, 0);
  EXPECT_TRUE(calls.waits.empty());

  // Nothing of it is in the kernel: the next command goes.
  calls.onSgIo = [](const std::string&, sg_io_hdr_t&) { return 0; };
  EXPECT_TRUE(sendBlock().good);
  EXPECT_EQ(calls.written.size(), 1u);
}

// A request the kernel took whose answer does not come, or cannot be read: the command was sent
// and its outcome is unknown (a time-out); it may still be in the drive, so it is never written
// again, and nothing else goes to the drive.
struct LostCase {
  const char* name;
  bool answersLost;
  int readError;
};

class AnswerLost : public SgExchangeTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(AnswerLost, IsAFailureAndTheDriveGetsNothingMore) {
  const LostCase& c = GetParam();
  calls.answersLost = c.answersLost;
  calls.readError = c.readError;
  const Outcome block = sendBlock();
  EXPECT_TRUE(block.sent);
  EXPECT_FALSE(block.good);
  EXPECT_TRUE(block.timedOut);
  EXPECT_EQ(block.hostStatus, aspi::HASTAT_TIMEOUT);
  ASSERT_EQ(calls.written.size(), 1u);
  if (c.answersLost) {
    EXPECT_EQ(calls.waits, std::vector<int>{kAwaitedMs});
  }
  EXPECT_NE(notices.str().find("KTV DVDRW JJX-573 1.01 (/dev/sg5, SCSI 2:0:3:0)"),
            std::string::npos)
      << notices.str();
  EXPECT_NE(notices.str().find("nothing more is sent to it"), std::string::npos) << notices.str();

  calls.answersLost = false;
  calls.readError = 0;
  std::vector<std::uint8_t> data(8);
  EXPECT_FALSE(sendRead(data).sent);
  EXPECT_FALSE(sendBlock().sent);
  EXPECT_EQ(calls.written.size(), 1u);
  EXPECT_EQ(calls.sgIoCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, AnswerLost,
                         ::testing::Values(LostCase{"NeverComes", true, 0},
                                           LostCase{"DeviceGoneBeforeItIsRead", false, ENODEV},
                                           LostCase{"ReadFails", false, EIO}),
                         [](const auto& param) { return std::string(param.param.name); });

// Without the sg driver a check reaches the drive through its block node, by SG_IO.
TEST(SgExchangeBlockNode, KeepsSgIoAndItsErrors) {
  FakeSgCalls calls{{{.name = "sg5",
                      .address = "2:0:3:0",
                      .driver = "sr",
                      .block = "sr0",
                      .blockNumber = "11:0"}}};
  calls.sgLoaded = false;
  std::ostringstream notices;
  SgLayer layer{calls, notices};
  ASSERT_TRUE(layer.attach(DriveUse::check).empty());
  DiscoveredRoute found(layer);
  // A failed call may have reached the drive: it counts as sent.
  const std::pair<int, std::uint8_t> cases[] = {
      {0, aspi::HASTAT_OK}, {ETIMEDOUT, aspi::HASTAT_TIMEOUT}, {EIO, aspi::HASTAT_SEL_TO}};
  for (const auto& [error, haStat] : cases) {
    calls.onSgIo = [error](const std::string&, sg_io_hdr_t&) { return -error; };
    std::vector<std::uint8_t> data(8);
    const Outcome read = found.route.device(0).execute(routeCommand(kRead, Direction::in, data));
    EXPECT_TRUE(read.sent);
    EXPECT_EQ(read.good, error == 0);
    EXPECT_EQ(read.timedOut, error == ETIMEDOUT);
    EXPECT_EQ(read.hostStatus, haStat) << error;
  }
  EXPECT_EQ(calls.sgIoCalls, 3);
  EXPECT_TRUE(calls.written.empty());
}

}  // namespace
}  // namespace romlift::linux_sg
