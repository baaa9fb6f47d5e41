// Every command's bytes, direction and length, as the drive receives them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "drive/commands.h"
#include "sim_rig.h"

namespace romlift {
namespace {

using test::SimRig;

constexpr const char* kVendorDrive = R"({
  "virtualTime": true,
  "adapters": [{ "devices": [{ "target": 2, "vendor": "KTV", "product": "DVDRW JJX-573",
                               "revision": "1.01", "vendorQuery": true, "vendorProbe": true,
                               "programMs": 10 }] }]
})";

struct CommandCase {
  const char* name;
  std::function<bool(Transport&)> send;
  const char* cdb;  // the 12 bytes in hex
  const char* dir;
  std::uint32_t len;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandSetTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandSetTest, SendsItsBytesDirectionAndLength) {
  const CommandCase& c = GetParam();
  SimRig rig(kVendorDrive);
  rig.discover();
  rig.transport.commandTimeout = 90;
  rig.form.setProgressRange(0, 90);
  c.send(rig.transport);

  const auto execs = rig.execs();
  ASSERT_EQ(execs.size(), 1u);
  EXPECT_EQ(execs[0]["cdb"], c.cdb);
  EXPECT_EQ(execs[0]["dir"], c.dir);
  EXPECT_EQ(execs[0]["len"], c.len);
  EXPECT_EQ(execs[0]["ha"], 0);
  EXPECT_EQ(execs[0]["target"], 2);
  EXPECT_EQ(execs[0]["lun"], 0);

  // The fixed fields of the request block.
  const aspi::SRB_ExecSCSICmd& block = rig.transport.request().block;
  EXPECT_EQ(block.SRB_Cmd, aspi::SC_EXEC_SCSI_CMD);
  EXPECT_EQ(block.SRB_CDBLen, 12);
  EXPECT_EQ(block.SRB_SenseLen, aspi::SENSE_LEN);
  // Packed fields are copied out before the comparison takes them by reference.
  const std::uint8_t* pointer = block.SRB_BufPointer;
  const void* postProc = block.SRB_PostProc;
  EXPECT_EQ(pointer, rig.transport.transferBuffer.data());
  EXPECT_EQ(postProc, nullptr);
  for (int i = 12; i < 16; ++i) EXPECT_EQ(block.CDBByte[i], 0) << "CDB byte " << i;
}

const CommandCase kCommands[] = {
    {"Inquiry", [](Transport& t) { return inquiry(t, 96, 0x00); }, "120000006000000000000000", "in",
     96},
    {"VendorInquiry", [](Transport& t) { return vendorInquiry(t); }, "1200000060C0000000000000",
     "in", 96},
    {"InquiryShortAllocation", [](Transport& t) { return inquiry(t, 36, 0x00); },
     "120000002400000000000000", "in", 36},
    {"TestUnitReady", [](Transport& t) { return testUnitReady(t); }, "000000000000000000000000",
     "none", 0},
    {"VendorProbe", [](Transport& t) { return vendorProbe(t); }, "F30E02000000000000000000", "in",
     128},
    {"VendorQueryEmpty", [](Transport& t) { return vendorQuery(t, 0); }, "F30F00000000000000000000",
     "in", 0},
    {"VendorQuery80", [](Transport& t) { return vendorQuery(t, 80); }, "F30F00000000000050000000",
     "in", 80},
    {"WriteInfoBlock", [](Transport& t) { return writeInfoBlock(t, 128, 7); },
     "F30F01000000070080000000", "out", 128},
    {"WriteInfoBlockHighNumber", [](Transport& t) { return writeInfoBlock(t, 0x1234, 0xABCD); },
     "F30F010000ABCD1234000000", "out", 0x1234},
    {"ReadInfoBlock", [](Transport& t) { return readInfoBlock(t, 7); }, "F30F02000000070080000000",
     "in", 128},
    {"ProgramFlash", [](Transport& t) { return programFlash(t, 0x0C); }, "F30F800C0000000000000000",
     "none", 0},
    // The worked example: D = 00018000h, N = 8000h.
    {"UploadBlock", [](Transport& t) { return uploadBlock(t, 0x00018000, 0x8000, 0, 0); },
     "F30F82000001800080000000", "out", 0x8000},
    {"UploadBlockAllBytes",
     [](Transport& t) { return uploadBlock(t, 0x12345678, 0x0102, 0xAA, 0xBB); },
     "F30F8200123456780102AABB", "out", 0x0102},
    {"WriteBufferOffset",
     [](Transport& t) { return writeBuffer(t, 0x05, 0x00, 0x012345, 0x2000, 0x40); },
     "3B0500012345002000400000", "out", 0x2000},
    {"WriteBufferLargestOffsetAndLength",
     [](Transport& t) { return writeBuffer(t, 0x06, 0x01, 0xFFFFFF, 0xFFFF, 0x80); },
     "3B0601FFFFFF00FFFF800000", "out", 0xFFFF},
    {"WriteBufferEmpty", [](Transport& t) { return writeBuffer(t, 0x01, 0x01, 0, 0, 0x00); },
     "3B0101000000000000000000", "out", 0},
    {"WriteBufferBytes",
     [](Transport& t) { return writeBufferBytes(t, 0x05, 0x00, 0x12, 0x34, 0x56, 6, 0xC0); },
     "3B0500123456000006C00000", "out", 6},
};

INSTANTIATE_TEST_SUITE_P(AllCommands, CommandSetTest, ::testing::ValuesIn(kCommands),
                         [](const auto& param) { return std::string(param.param.name); });

// A number wider than its field would reach the drive cut to its low bits, so a block would
// land at another offset or a shorter transfer would be announced than the data sent.
struct WideFieldCase {
  const char* name;
  std::function<bool(Transport&)> send;
};

void PrintTo(const WideFieldCase& c, std::ostream* os) {
  *os << c.name;
}

class WideFieldTest : public ::testing::TestWithParam<WideFieldCase> {};

TEST_P(WideFieldTest, FailsWithoutSendingAnything) {
  SimRig rig(kVendorDrive);
  rig.discover();
  const std::size_t before = rig.execs().size();
  EXPECT_FALSE(GetParam().send(rig.transport));
  EXPECT_EQ(rig.execs().size(), before);
}

const WideFieldCase kWideFields[] = {
    {"WriteBufferOffsetOver24Bits",
     [](Transport& t) { return writeBuffer(t, 0x06, 0x01, 0x011E8000, 0x8000, 0x80); }},
    {"WriteBufferLengthOver16Bits",
     [](Transport& t) { return writeBuffer(t, 0x05, 0x00, 0, 0x10000, 0x40); }},
    {"WriteBufferBytesLengthOver16Bits",
     [](Transport& t) { return writeBufferBytes(t, 0x05, 0x00, 1, 2, 3, 0x10000, 0xC0); }},
    {"UploadBlockLengthOver16Bits",
     [](Transport& t) { return uploadBlock(t, 0x00018000, 0x10000, 0, 0); }},
    {"WriteInfoBlockLengthOver16Bits", [](Transport& t) { return writeInfoBlock(t, 0x10080, 7); }},
    {"VendorQueryLengthOver16Bits", [](Transport& t) { return vendorQuery(t, 0x10050); }},
};

INSTANTIATE_TEST_SUITE_P(WideFields, WideFieldTest, ::testing::ValuesIn(kWideFields),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CommandSet, UploadBlockSendsTheFirstBytesOfTheTransferBuffer) {
  SimRig rig(kVendorDrive);
  rig.discover();
  for (std::size_t i = 0; i < rig.transport.transferBuffer.size(); ++i) {
    rig.transport.transferBuffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  ASSERT_TRUE(uploadBlock(rig.transport, 0x00018000, 0x8000, 0, 0));

  const uLong crc = crc32(crc32(0L, Z_NULL, 0), rig.transport.transferBuffer.data(), 0x8000);
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08lx", crc);
  EXPECT_EQ(rig.execs().back()["crc32"], expected);
}

TEST(CommandSet, ProgramFlashLeavesTheLongOperationSet) {
  SimRig rig(kVendorDrive);
  rig.discover();
  rig.transport.commandTimeout = 90;
  ASSERT_TRUE(programFlash(rig.transport, 0x04));
  EXPECT_TRUE(rig.transport.longOperation);
}

TEST(CommandSet, InquiryAnswerLandsAtTheStartOfTheTransferBuffer) {
  SimRig rig(kVendorDrive);
  rig.discover();
  ASSERT_TRUE(inquiry(rig.transport, 96, 0x00));
  const std::string text(reinterpret_cast<const char*>(&rig.transport.transferBuffer[8]), 28);
  EXPECT_EQ(text, "KTV     DVDRW JJX-573   1.01");
}

}  // namespace
}  // namespace romlift
