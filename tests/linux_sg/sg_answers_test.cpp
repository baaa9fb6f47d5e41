// What the procedure reads through the SCSI generic route: the drives' shared front over the
// route over the sg calls, and a command builder's answer. An answer the kernel says came short
// or empty is no answer, and a command the route refuses reaches the procedure as never sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "drive/commands.h"
#include "drive/drive_access.h"
#include "fake_sg_calls.h"
#include "fake_system.h"
#include "platform/linux_sg/sg_layer.h"
#include "platform/linux_sg/sg_route.h"

namespace romlift::linux_sg {
namespace {

class QuietWatch final : public CommandWatch {
 public:
  void commandEnded() override {}
  void longWaitStarted() override {}
  void longWaitSecond() override {}
  void longWaitEnded(bool) override {}
  void timeoutNotSet() override {}
};

// One held drive at 2:0:0:0 whose answers fill `answered` bytes of what was asked.
class SgAnswers : public ::testing::Test {
 protected:
  SgAnswers() {
    calls.files["/sys/block/sr0/events_poll_msecs"] = "2000\n";
    calls.onSgIo = [this](const std::string&, sg_io_hdr_t& request) {
      if (request.dxfer_direction != SG_DXFER_FROM_DEV) return 0;
      const auto filled = std::min<unsigned>(answered, request.dxfer_len);
      std::fill_n(static_cast<std::uint8_t*>(request.dxferp), filled, 0x20);
      if (filled > 0) static_cast<std::uint8_t*>(request.dxferp)[0] = 0x05;  // a CD/DVD device
      if (filled > 4) static_cast<std::uint8_t*>(request.dxferp)[4] = 91;    // all of INQUIRY
      request.resid = static_cast<int>(request.dxfer_len - filled);
      return 0;
    };
    EXPECT_TRUE(layer.attach(DriveUse::update).empty());
    route.discover(drives);
  }
  DriveLink link() { return {access.device(0), std::chrono::seconds(7), false}; }

  FakeSgCalls calls{{{.name = "sg1",
                      .address = "2:0:0:0",
                      .driver = "sr",
                      .block = "sr0",
                      .blockNumber = "11:0"}}};
  std::ostringstream notices;
  SgLayer layer{calls, notices};
  SgRoute route{layer};
  DriveTable drives;
  test::FakeSystem system;
  QuietWatch watch;
  DriveAccess access{system, route, drives, watch};
  unsigned answered = 0;
};

struct InfoBlockCase {
  const char* name;
  unsigned answered;
  bool answer;
};

class InfoBlockRead : public SgAnswers, public ::testing::WithParamInterface<InfoBlockCase> {};

TEST_P(InfoBlockRead, IsAnAnswerOnlyWhenAllOfItCame) {
  answered = GetParam().answered;
  DriveLink drive = link();
  const Reply<InfoBlock> reply = readInfoBlock(drive, 7);
  EXPECT_TRUE(reply.outcome.good);
  EXPECT_EQ(reply.outcome.received, GetParam().answered);
  EXPECT_EQ(reply.answer.has_value(), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Lengths, InfoBlockRead,
                         ::testing::Values(InfoBlockCase{"Whole", 128, true},
                                           InfoBlockCase{"Short", 100, false},
                                           InfoBlockCase{"OneByteShort", 127, false},
                                           InfoBlockCase{"Empty", 0, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// An INQUIRY answer whose identification did not all come is no drive's whole identity.
TEST_F(SgAnswers, AnInquiryAnsweredShortOrEmptyIsNoWholeIdentity) {
  for (const unsigned length : {96u, 30u, 0u}) {
    answered = length;
    DriveLink drive = link();
    const Reply<InquiryAnswer> reply = inquiry(drive, 96, 0);
    ASSERT_TRUE(reply.answer) << length;
    EXPECT_EQ(reply.answer->identityComplete, length == 96) << length;
  }
}

// A change to a drive whose disc is mounted is refused before the kernel sees it.
TEST_F(SgAnswers, ACommandRefusedUnsentReachesTheProcedureAsNeverSent) {
  calls.mountTable = "90 21 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n";
  DriveLink drive = link();
  const Outcome outcome = writeInfoBlock(drive, InfoBlock{}, 7);
  EXPECT_FALSE(outcome.sent);
  EXPECT_FALSE(outcome.good);
  EXPECT_TRUE(calls.written.empty());
}

}  // namespace
}  // namespace romlift::linux_sg
