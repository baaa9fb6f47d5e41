// Commands through the SCSI generic route: each command as the sg request the kernel gets, and
// each outcome the kernel reports as the facts the procedure reads: sent or refused unsent, the
// statuses, the sense data, the bytes that really came back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>

#include "drive/aspi.h"
#include "fake_sg_calls.h"
#include "platform/linux_sg/sg_layer.h"
#include "route_command.h"

namespace romlift::linux_sg {
namespace {

using std::chrono::seconds;

// One drive at 2:0:3:0: adapter 0, target 3, drive 0 of the table.
class SgRequests : public ::testing::Test {
 protected:
  SgRequests() {
    EXPECT_TRUE(layer.attach(DriveUse::update).empty());
    route.discover(drives);
  }

  Outcome send(const std::vector<std::uint8_t>& cdb, Direction direction,
               std::vector<std::uint8_t>& data) {
    return first.execute(routeCommand(cdb, direction, data));
  }

  FakeSgCalls calls{{{.name = "sg5", .address = "2:0:3:0"}}};
  std::ostringstream notices;
  SgLayer layer{calls, notices};
  SgRoute route{layer};
  // Taken before discovery, as the drives' front takes each drive's device.
  Device& first = route.device(0);
  DriveTable drives;
};

TEST_F(SgRequests, TheDriveIsFoundAtItsAddress) {
  ASSERT_EQ(drives.driveCount, 1u);
  EXPECT_EQ(drives.drives[0].hostAdapter, 0);
  EXPECT_EQ(drives.drives[0].target, 3);
}

TEST_F(SgRequests, ACommandIsSentAsItsSgRequestUnderTheDrivesTimeOut) {
  std::vector<std::vector<std::uint8_t>> cdbs;
  std::vector<sg_io_hdr_t> seen;
  calls.onSgIo = [&](const std::string& node, sg_io_hdr_t& request) {
    EXPECT_EQ(node, "/dev/sg5");
    seen.push_back(request);
    cdbs.emplace_back(request.cmdp, request.cmdp + request.cmd_len);
    if (request.dxfer_direction == SG_DXFER_FROM_DEV) {
      std::fill_n(static_cast<std::uint8_t*>(request.dxferp), request.dxfer_len, 0xA5);
      *static_cast<std::uint8_t*>(request.dxferp) = aspi::DTYPE_CDROM;
    }
    return 0;
  };
  std::vector<std::uint8_t> inquiry(96);
  const Outcome read = send({0x12, 0, 0, 0, 96, 0}, Direction::in, inquiry);
  EXPECT_TRUE(read.sent);
  EXPECT_TRUE(read.good);
  EXPECT_EQ(read.received, 96u);
  std::vector<std::uint8_t> answer(96, 0xA5);
  answer[0] = aspi::DTYPE_CDROM;
  EXPECT_EQ(inquiry, answer);

  EXPECT_TRUE(route.setTimeout(0, seconds(7)));
  std::vector<std::uint8_t> image(4096, 0x11);
  EXPECT_TRUE(send({0x3B, 5, 0, 0, 0, 0, 0, 0x10, 0, 0}, Direction::out, image).good);
  std::vector<std::uint8_t> nothing;
  EXPECT_TRUE(route.setTimeout(0, seconds(0)));  // the default again
  EXPECT_TRUE(send({0, 0, 0, 0, 0, 0}, Direction::none, nothing).good);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].interface_id, 'S');
  EXPECT_EQ(seen[0].dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(seen[0].dxfer_len, 96u);
  EXPECT_EQ(seen[0].dxferp, inquiry.data());
  EXPECT_EQ(seen[0].timeout, 60000u);  // the route's default before the first time-out is set
  EXPECT_EQ(cdbs[0], (std::vector<std::uint8_t>{0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(seen[1].dxfer_direction, SG_DXFER_TO_DEV);
  EXPECT_EQ(seen[1].dxfer_len, 4096u);
  EXPECT_EQ(seen[1].dxferp, image.data());
  EXPECT_EQ(seen[1].timeout, 7000u);
  EXPECT_EQ(seen[2].dxfer_direction, SG_DXFER_NONE);
  EXPECT_EQ(seen[2].dxfer_len, 0u);
  EXPECT_EQ(seen[2].dxferp, nullptr);
  EXPECT_EQ(seen[2].timeout, 60000u);
}

struct OutcomeCase {
  const char* name;
  int writeError;  // errno of the write that hands the kernel the request, 0 when it took it
  std::uint16_t hostStatus, driverStatus;
  std::uint8_t scsiStatus;
  std::uint8_t senseWritten;  // bytes of sense data the kernel wrote
  // What the procedure reads.
  bool sent, good, timedOut;
  std::uint8_t haStat, targStat;
  std::size_t senseKept;
};

class SgOutcomes : public SgRequests, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SgOutcomes, TheKernelsOutcomeReachesTheProcedureAsItIs) {
  const OutcomeCase& c = GetParam();
  calls.onSgIo = [&c](const std::string&, sg_io_hdr_t& request) {
    if (c.writeError != 0) return -c.writeError;
    request.host_status = c.hostStatus;
    request.driver_status = c.driverStatus;
    request.status = c.scsiStatus;
    request.masked_status = static_cast<unsigned char>(c.scsiStatus >> 1);
    for (std::uint8_t i = 0; i < c.senseWritten && i < request.mx_sb_len; ++i) {
      request.sbp[i] = static_cast<unsigned char>(0x70 + i);
    }
    request.sb_len_wr = c.senseWritten;
    return 0;
  };
  std::vector<std::uint8_t> data(8);
  const Outcome outcome = send({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, Direction::in, data);
  EXPECT_EQ(outcome.sent, c.sent);
  EXPECT_EQ(outcome.good, c.good);
  EXPECT_EQ(outcome.timedOut, c.timedOut);
  EXPECT_EQ(outcome.hostStatus, c.haStat);
  EXPECT_EQ(outcome.targetStatus, c.targStat);
  for (std::size_t i = 0; i < outcome.sense.size(); ++i) {
    EXPECT_EQ(outcome.sense[i], i < c.senseKept ? 0x70 + i : 0) << "sense byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SgOutcomes,
    ::testing::Values(
        OutcomeCase{"Good", 0, 0, 0, 0x00, 0, true, true, false, 0, 0, 0},
        OutcomeCase{"CheckCondition", 0, 0, 0x08, 0x02, 14, true, false, false, 0, 2, 14},
        // As much of the sense data as the outcome holds.
        OutcomeCase{"LongSense", 0, 0, 0x08, 0x02, 32, true, false, false, 0, 2, kSenseSize},
        OutcomeCase{"SenseShorterThanAsked", 0, 0, 0x08, 0x02, 3, true, false, false, 0, 2, 3},
        OutcomeCase{"Busy", 0, 0, 0, 0x08, 0, true, false, false, 0, 8, 0},
        OutcomeCase{"KernelTimedOut", 0, 0x03, 0, 0, 0, true, false, true, 0x09, 0, 0},
        OutcomeCase{"DriverTimedOut", 0, 0, 0x06, 0, 0, true, false, true, 0x09, 0, 0},
        OutcomeCase{"NoConnection", 0, 0x01, 0, 0, 0, true, false, false, 0x11, 0, 0},
        OutcomeCase{"Aborted", 0, 0x05, 0, 0, 0, true, false, false, 0x0B, 0, 0},
        OutcomeCase{"BusReset", 0, 0x08, 0, 0, 0, true, false, false, 0x0E, 0, 0},
        OutcomeCase{"OtherHostError", 0, 0x07, 0, 0, 0, true, false, false, 0x14, 0, 0},
        OutcomeCase{"DriverErrorWithGoodStatus", 0, 0, 0x04, 0, 0, true, false, false, 0x14, 0, 0},
        // The kernel did not take the request: nothing reached the drive.
        OutcomeCase{"DeviceGone", ENODEV, 0, 0, 0, 0, false, false, false, 0, 0, 0},
        OutcomeCase{"NoSuchDevice", ENXIO, 0, 0, 0, 0, false, false, false, 0, 0, 0},
        OutcomeCase{"Interrupted", EINTR, 0, 0, 0, 0, false, false, false, 0, 0, 0},
        OutcomeCase{"IoError", EIO, 0, 0, 0, 0, false, false, false, 0, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// The bytes the drive really sent: what the kernel says it did not fill (its residue) did not
// come, so a short or an empty answer shows as one.
struct ResidCase {
  const char* name;
  int resid;
  std::size_t received;
};

class Received : public SgRequests, public ::testing::WithParamInterface<ResidCase> {};

TEST_P(Received, IsTheLengthLessTheResidue) {
  const ResidCase& c = GetParam();
  calls.onSgIo = [&c](const std::string&, sg_io_hdr_t& request) {
    std::fill_n(static_cast<std::uint8_t*>(request.dxferp),
                request.dxfer_len - static_cast<unsigned>(c.resid), 0x5A);
    request.resid = c.resid;
    return 0;
  };
  std::vector<std::uint8_t> data(128);
  const Outcome outcome = send({0x3C, 2, 7, 0, 0, 0, 0, 0, 128, 0}, Direction::in, data);
  EXPECT_TRUE(outcome.good);
  EXPECT_EQ(outcome.received, c.received);
}

INSTANTIATE_TEST_SUITE_P(Residues, Received,
                         ::testing::Values(ResidCase{"Full", 0, 128}, ResidCase{"Short", 100, 28},
                                           ResidCase{"Empty", 128, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A residue the request cannot have is no count of this answer: nothing is taken as come.
TEST_F(SgRequests, AResidueBeyondTheRequestCountsNothingAsReceived) {
  for (const int resid : {-1, 129}) {
    calls.onSgIo = [resid](const std::string&, sg_io_hdr_t& request) {
      request.resid = resid;
      return 0;
    };
    std::vector<std::uint8_t> data(128);
    EXPECT_EQ(send({0x3C, 2, 7, 0, 0, 0, 0, 0, 128, 0}, Direction::in, data).received, 0u) << resid;
  }
}

TEST_F(SgRequests, ADriveGoneMidUpdateFailsEveryCommandFromThenOnUnsent) {
  bool unplugged = false;
  int tried = 0;
  calls.onSgIo = [&unplugged, &tried](const std::string&, sg_io_hdr_t&) {
    ++tried;
    return unplugged ? -ENODEV : 0;
  };
  std::vector<std::uint8_t> block(4096);
  EXPECT_TRUE(send({0x3B, 5, 0, 0, 0, 0, 0, 0x10, 0, 0}, Direction::out, block).good);
  unplugged = true;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(send({0x3B, 5, 0, 0, 0, 0, 0, 0x10, 0, 0}, Direction::out, block).sent);
  }
  EXPECT_EQ(tried, 4);
  EXPECT_EQ(calls.written.size(), 1u);
}

// What never reaches the kernel: a drive the table does not hold, more than one command moves,
// and anything once the run is done with the drives.
TEST_F(SgRequests, CommandsTheRouteRefusesAreNotSent) {
  std::vector<std::uint8_t> data(16);
  std::vector<std::uint8_t> huge(kMaxTransferLength + 1);
  EXPECT_FALSE(
      route.device(1).execute(routeCommand({0x12, 0, 0, 0, 16, 0}, Direction::in, data)).sent);
  EXPECT_FALSE(route.setTimeout(1, seconds(7)));
  EXPECT_FALSE(send({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, Direction::in, huge).sent);
  route.release();
  EXPECT_FALSE(send({0x12, 0, 0, 0, 16, 0}, Direction::in, data).sent);
  EXPECT_FALSE(route.setTimeout(0, seconds(7)));
  EXPECT_TRUE(calls.written.empty());
  EXPECT_EQ(calls.sgIoCalls, 0);
}

}  // namespace
}  // namespace romlift::linux_sg
