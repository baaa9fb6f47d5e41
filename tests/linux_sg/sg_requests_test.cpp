// Requests through the Linux layer: each exec request as the sg request the kernel gets, and
// each outcome the kernel reports as the status, host and target status and sense data an ASPI
// caller reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "exec_block.h"
#include "fake_sg_calls.h"
#include "platform/linux_sg/sg_layer.h"

namespace romlift::linux_sg {
namespace {

// One drive at 2:0:3:0, which is ASPI adapter 0, target 3.
class SgRequests : public ::testing::Test {
 protected:
  SgRequests() { EXPECT_TRUE(layer.attach(DriveUse::update).empty()); }

  // A command to the drive at target 3.
  static aspi::SRB_ExecSCSICmd command(const std::vector<std::uint8_t>& cdb, std::uint8_t flags,
                                       std::vector<std::uint8_t>& data) {
    return test::execBlock(3, cdb, flags, data);
  }
  std::uint32_t setTimeout(std::uint32_t halfSeconds) {
    aspi::SRB_GetSetTimeouts block{};
    block.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
    block.SRB_Flags = aspi::SRB_DIR_OUT;
    block.SRB_Target = 3;
    block.SRB_Timeout = halfSeconds;
    return layer.sendCommand(&block);
  }

  FakeSgCalls calls{{{.name = "sg5", .address = "2:0:3:0"}}};
  std::ostringstream notices;
  SgLayer layer{calls, notices};
};

TEST_F(SgRequests, AnExecRequestIsSentAsItsSgRequest) {
  std::vector<sg_io_hdr_t> seen;
  std::vector<std::vector<std::uint8_t>> cdbs;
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
  auto read = command({0x12, 0, 0, 0, 96, 0}, aspi::SRB_DIR_IN, inquiry);
  EXPECT_EQ(layer.sendCommand(&read), aspi::SS_COMP);
  EXPECT_EQ(read.SRB_Status, aspi::SS_COMP);
  std::vector<std::uint8_t> answer(96, 0xA5);
  answer[0] = aspi::DTYPE_CDROM;
  EXPECT_EQ(inquiry, answer);

  EXPECT_EQ(setTimeout(14), aspi::SS_COMP);
  std::vector<std::uint8_t> image(4096, 0x11);
  auto write = command({0x3B, 5, 0, 0, 0, 0, 0, 0x10, 0, 0}, aspi::SRB_DIR_OUT, image);
  EXPECT_EQ(layer.sendCommand(&write), aspi::SS_COMP);
  std::vector<std::uint8_t> nothing;
  auto ready = command({0, 0, 0, 0, 0, 0}, 0, nothing);
  EXPECT_EQ(layer.sendCommand(&ready), aspi::SS_COMP);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].interface_id, 'S');
  EXPECT_EQ(seen[0].dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(seen[0].dxfer_len, 96u);
  EXPECT_EQ(seen[0].dxferp, inquiry.data());
  EXPECT_EQ(seen[0].timeout, 60000u);  // the default before the first SC_GETSET_TIMEOUTS
  EXPECT_EQ(cdbs[0], (std::vector<std::uint8_t>{0x12, 0, 0, 0, 96, 0}));
  EXPECT_EQ(seen[1].dxfer_direction, SG_DXFER_TO_DEV);
  EXPECT_EQ(seen[1].dxfer_len, 4096u);
  EXPECT_EQ(seen[1].dxferp, image.data());
  EXPECT_EQ(seen[1].timeout, 7000u);
  EXPECT_EQ(cdbs[1].size(), 10u);
  EXPECT_EQ(seen[2].dxfer_direction, SG_DXFER_NONE);
  EXPECT_EQ(seen[2].dxfer_len, 0u);
  EXPECT_EQ(seen[2].timeout, 7000u);
}

struct OutcomeCase {
  const char* name;
  int writeError;  // errno of the write that hands the kernel the request, 0 when it took it
  std::uint16_t hostStatus, driverStatus;
  std::uint8_t scsiStatus;
  std::uint8_t senseWritten;  // bytes of sense data the kernel wrote
  std::uint8_t senseLen;      // SRB_SenseLen of the request
  // What the caller reads.
  std::uint8_t status, haStat, targStat;
  std::size_t senseCopied;
};

class SgOutcomes : public SgRequests, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SgOutcomes, TheKernelsOutcomeReadsAsAnAspiAnswer) {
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
  auto block = command({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, aspi::SRB_DIR_IN, data);
  block.SRB_SenseLen = c.senseLen;
  std::fill(std::begin(block.SenseArea), std::end(block.SenseArea), 0xEE);
  EXPECT_EQ(layer.sendCommand(&block), c.status);
  EXPECT_EQ(block.SRB_Status, c.status);
  EXPECT_EQ(block.SRB_HaStat, c.haStat);
  EXPECT_EQ(block.SRB_TargStat, c.targStat);
  for (std::size_t i = 0; i < sizeof block.SenseArea; ++i) {
    EXPECT_EQ(block.SenseArea[i], i < c.senseCopied ? 0x70 + i : 0xEE) << "sense byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SgOutcomes,
    ::testing::Values(
        OutcomeCase{"Good", 0, 0, 0, 0x00, 0, 14, aspi::SS_COMP, 0, 0, 0},
        OutcomeCase{"CheckCondition", 0, 0, 0x08, 0x02, 18, 14, aspi::SS_ERR, 0, 2, 14},
        OutcomeCase{"SenseCutAtSenseLen", 0, 0, 0x08, 0x02, 18, 4, aspi::SS_ERR, 0, 2, 4},
        OutcomeCase{"SenseCutAtTheArea", 0, 0, 0x08, 0x02, 32, 40, aspi::SS_ERR, 0, 2, 16},
        OutcomeCase{"SenseShorterThanAsked", 0, 0, 0x08, 0x02, 3, 14, aspi::SS_ERR, 0, 2, 3},
        OutcomeCase{"Busy", 0, 0, 0, 0x08, 0, 14, aspi::SS_ERR, 0, 8, 0},
        OutcomeCase{"KernelTimedOut", 0, 0x03, 0, 0, 0, 14, aspi::SS_ERR, 0x09, 0, 0},
        OutcomeCase{"DriverTimedOut", 0, 0, 0x06, 0, 0, 14, aspi::SS_ERR, 0x09, 0, 0},
        OutcomeCase{"NoConnection", 0, 0x01, 0, 0, 0, 14, aspi::SS_ERR, 0x11, 0, 0},
        OutcomeCase{"Aborted", 0, 0x05, 0, 0, 0, 14, aspi::SS_ERR, 0x0B, 0, 0},
        OutcomeCase{"BusReset", 0, 0x08, 0, 0, 0, 14, aspi::SS_ERR, 0x0E, 0, 0},
        OutcomeCase{"OtherHostError", 0, 0x07, 0, 0, 0, 14, aspi::SS_ERR, 0x14, 0, 0},
        OutcomeCase{"DriverErrorWithGoodStatus", 0, 0, 0x04, 0, 0, 14, aspi::SS_ERR, 0x14, 0, 0},
        OutcomeCase{"DeviceGone", ENODEV, 0, 0, 0, 0, 14, aspi::SS_ERR, 0x11, 0, 0},
        OutcomeCase{"NoSuchDevice", ENXIO, 0, 0, 0, 0, 14, aspi::SS_ERR, 0x11, 0, 0},
        OutcomeCase{"Interrupted", EINTR, 0, 0, 0, 0, 14, aspi::SS_ERR, 0x11, 0, 0},
        OutcomeCase{"IoError", EIO, 0, 0, 0, 0, 14, aspi::SS_ERR, 0x11, 0, 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SgRequests, ADriveGoneMidUpdateFailsEveryCommandFromThenOn) {
  bool unplugged = false;
  int tried = 0;
  calls.onSgIo = [&unplugged, &tried](const std::string&, sg_io_hdr_t&) {
    ++tried;
    return unplugged ? -ENODEV : 0;
  };
  std::vector<std::uint8_t> block(4096);
  auto write = command({0x3B, 5, 0, 0, 0, 0, 0, 0x10, 0, 0}, aspi::SRB_DIR_OUT, block);
  EXPECT_EQ(layer.sendCommand(&write), aspi::SS_COMP);
  unplugged = true;
  for (int i = 0; i < 3; ++i) {
    write.SRB_Status = aspi::SS_PENDING;
    EXPECT_EQ(layer.sendCommand(&write), aspi::SS_ERR);
    EXPECT_EQ(write.SRB_HaStat, aspi::HASTAT_SEL_TO);
  }
  EXPECT_EQ(tried, 4);
  EXPECT_EQ(calls.written.size(), 1u);
}

TEST_F(SgRequests, MalformedRequestsAreRefusedWithoutReachingTheDrive) {
  std::vector<std::uint8_t> data(16);
  auto otherAdapter = command({0, 0, 0, 0, 0, 0}, 0, data);
  otherAdapter.SRB_HaId = 1;
  auto otherTarget = command({0, 0, 0, 0, 0, 0}, 0, data);
  otherTarget.SRB_Target = 2;
  auto otherLun = command({0, 0, 0, 0, 0, 0}, 0, data);
  otherLun.SRB_Lun = 1;
  std::vector<std::uint8_t> huge(65537);
  auto tooLong = command({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, aspi::SRB_DIR_IN, huge);
  auto bothWays = command({0, 0, 0, 0, 0, 0}, aspi::SRB_DIR_IN | aspi::SRB_DIR_OUT, data);
  auto noCdb = command({}, 0, data);
  auto longCdb = command({0, 0, 0, 0, 0, 0}, 0, data);
  longCdb.SRB_CDBLen = 17;
  auto noBuffer = command({0x12, 0, 0, 0, 16, 0}, aspi::SRB_DIR_IN, data);
  noBuffer.SRB_BufPointer = nullptr;
  const std::pair<aspi::SRB_ExecSCSICmd*, std::uint8_t> cases[] = {
      {&otherAdapter, aspi::SS_INVALID_HA}, {&otherTarget, aspi::SS_NO_DEVICE},
      {&otherLun, aspi::SS_NO_DEVICE},      {&tooLong, aspi::SS_BUFFER_TO_BIG},
      {&bothWays, aspi::SS_INVALID_SRB},    {&noCdb, aspi::SS_INVALID_SRB},
      {&longCdb, aspi::SS_INVALID_SRB},     {&noBuffer, aspi::SS_INVALID_SRB}};
  for (auto [block, status] : cases) {
    EXPECT_EQ(layer.sendCommand(block), status);
    EXPECT_EQ(block->SRB_Status, status);
  }
  aspi::SRB_Header unknown{};
  unknown.SRB_Cmd = 0x07;
  EXPECT_EQ(layer.sendCommand(&unknown), aspi::SS_INVALID_CMD);
  EXPECT_EQ(layer.sendCommand(nullptr), aspi::SS_INVALID_SRB);
  EXPECT_TRUE(calls.written.empty());
  EXPECT_EQ(calls.sgIoCalls, 0);
}

TEST_F(SgRequests, ManagementRequestsAnswerFromTheDeviceList) {
  aspi::SRB_HAInquiry inquiry{};
  inquiry.SRB_Cmd = aspi::SC_HA_INQUIRY;
  EXPECT_EQ(layer.sendCommand(&inquiry), aspi::SS_COMP);
  EXPECT_EQ(inquiry.HA_Count, 1);
  EXPECT_EQ(inquiry.HA_Unique[3], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry.HA_Identifier), 8), "host 2:0");
  inquiry.SRB_HaId = 1;
  EXPECT_EQ(layer.sendCommand(&inquiry), aspi::SS_INVALID_HA);

  aspi::SRB_GDEVBlock device{};
  device.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  device.SRB_Target = 3;
  EXPECT_EQ(layer.sendCommand(&device), aspi::SS_COMP);
  EXPECT_EQ(device.SRB_DeviceType, aspi::DTYPE_CDROM);
  device.SRB_Target = 2;
  EXPECT_EQ(layer.sendCommand(&device), aspi::SS_NO_DEVICE);

  aspi::SRB_GetSetTimeouts get{};
  get.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  get.SRB_Target = 3;
  EXPECT_EQ(layer.sendCommand(&get), aspi::SS_COMP);
  EXPECT_EQ(std::uint32_t{get.SRB_Timeout}, 120u);
  EXPECT_EQ(setTimeout(30), aspi::SS_COMP);
  EXPECT_EQ(layer.sendCommand(&get), aspi::SS_COMP);
  EXPECT_EQ(std::uint32_t{get.SRB_Timeout}, 30u);
  get.SRB_Target = 4;
  EXPECT_EQ(layer.sendCommand(&get), aspi::SS_NO_DEVICE);
}

}  // namespace
}  // namespace romlift::linux_sg
