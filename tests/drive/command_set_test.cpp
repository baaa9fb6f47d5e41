// Every command's bytes, direction and length, as the drive receives them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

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
  std::function<Outcome(DriveLink&)> send;
  const char* cdb;  // the 12 bytes in hex
  const char* dir;
  std::uint32_t len;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

// Bytes for a command that sends `length` of them.
std::span<std::uint8_t> outBytes(std::size_t length) {
  static std::vector<std::uint8_t> bytes(0x20000);
  return std::span(bytes).first(length);
}

class CommandSetTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandSetTest, SendsItsBytesDirectionAndLength) {
  const CommandCase& c = GetParam();
  SimRig rig(kVendorDrive);
  rig.discover();
  rig.commandTimeout = std::chrono::seconds(90);
  rig.form.setProgressRange(0, 90);
  DriveLink drive = rig.link(0);
  c.send(drive);

  const auto execs = rig.execs();
  ASSERT_EQ(execs.size(), 1u);
  EXPECT_EQ(execs[0]["cdb"], c.cdb);
  EXPECT_EQ(execs[0]["dir"], c.dir);
  EXPECT_EQ(execs[0]["len"], c.len);
  EXPECT_EQ(execs[0]["ha"], 0);
  EXPECT_EQ(execs[0]["target"], 2);
  EXPECT_EQ(execs[0]["lun"], 0);

  // The fixed fields of the request block.
  const aspi::SRB_ExecSCSICmd& block = rig.route.request().block;
  EXPECT_EQ(block.SRB_Cmd, aspi::SC_EXEC_SCSI_CMD);
  EXPECT_EQ(block.SRB_CDBLen, 12);
  EXPECT_EQ(block.SRB_SenseLen, aspi::SENSE_LEN);
  // Packed fields are copied out before the comparison takes them by reference.
  const void* postProc = block.SRB_PostProc;
  EXPECT_EQ(postProc, nullptr);
  for (int i = 12; i < 16; ++i) EXPECT_EQ(block.CDBByte[i], 0) << "CDB byte " << i;
}

InfoBlock infoBlockOf(std::uint8_t fill) {
  InfoBlock block;
  block.bytes.fill(fill);
  return block;
}

const CommandCase kCommands[] = {
    {"Inquiry", [](DriveLink& d) { return inquiry(d, 96, 0x00).outcome; },
     "120000006000000000000000", "in", 96},
    {"VendorInquiry", [](DriveLink& d) { return vendorInquiry(d).outcome; },
     "1200000060C0000000000000", "in", 96},
    {"InquiryShortAllocation", [](DriveLink& d) { return inquiry(d, 36, 0x00).outcome; },
     "120000002400000000000000", "in", 36},
    {"TestUnitReady", [](DriveLink& d) { return testUnitReady(d); }, "000000000000000000000000",
     "none", 0},
    {"VendorProbe", [](DriveLink& d) { return vendorProbe(d); }, "F30E02000000000000000000", "in",
     128},
    {"VendorQueryEmpty", [](DriveLink& d) { return vendorQuery(d, 0); }, "F30F00000000000000000000",
     "in", 0},
    {"VendorQuery80", [](DriveLink& d) { return vendorQuery(d, 80); }, "F30F00000000000050000000",
     "in", 80},
    {"WriteInfoBlock", [](DriveLink& d) { return writeInfoBlock(d, infoBlockOf(0x11), 7); },
     "F30F01000000070080000000", "out", 128},
    {"WriteInfoBlockHighNumber",
     [](DriveLink& d) { return writeInfoBlock(d, infoBlockOf(0x22), 0xABCD); },
     "F30F010000ABCD0080000000", "out", 128},
    {"ReadInfoBlock", [](DriveLink& d) { return readInfoBlock(d, 7).outcome; },
     "F30F02000000070080000000", "in", 128},
    {"ProgramFlash", [](DriveLink& d) { return programFlash(d, 0x0C); }, "F30F800C0000000000000000",
     "none", 0},
    // The worked example: D = 00018000h, N = 8000h.
    {"UploadBlock", [](DriveLink& d) { return uploadBlock(d, 0x00018000, outBytes(0x8000), 0, 0); },
     "F30F82000001800080000000", "out", 0x8000},
    {"UploadBlockAllBytes",
     [](DriveLink& d) { return uploadBlock(d, 0x12345678, outBytes(0x0102), 0xAA, 0xBB); },
     "F30F8200123456780102AABB", "out", 0x0102},
    {"WriteBufferOffset",
     [](DriveLink& d) { return writeBuffer(d, 0x05, 0x00, 0x012345, outBytes(0x2000), 0x40); },
     "3B0500012345002000400000", "out", 0x2000},
    {"WriteBufferLargestOffsetAndLength",
     [](DriveLink& d) { return writeBuffer(d, 0x06, 0x01, 0xFFFFFF, outBytes(0xFFFF), 0x80); },
     "3B0601FFFFFF00FFFF800000", "out", 0xFFFF},
    {"WriteBufferEmpty", [](DriveLink& d) { return writeBuffer(d, 0x01, 0x01, 0, {}, 0x00); },
     "3B0101000000000000000000", "out", 0},
    {"WriteBufferBytes",
     [](DriveLink& d) {
       return writeBufferBytes(d, 0x05, 0x00, 0x12, 0x34, 0x56, outBytes(6), 0xC0);
     },
     "3B0500123456000006C00000", "out", 6},
};

INSTANTIATE_TEST_SUITE_P(AllCommands, CommandSetTest, ::testing::ValuesIn(kCommands),
                         [](const auto& param) { return std::string(param.param.name); });

// A device that keeps whether each command changes the drive.
class ChangeRecorder final : public Device {
 public:
  Outcome execute(const Command& command) override {
    changes.push_back(command.changesDrive());
    return {};
  }
  std::vector<bool> changes;
};

// What holds the machine during an update and every route's guard read this: every command
// that writes to the drive is one (WRITE BUFFER, the vendor group's write of an information
// block, programming and upload of a block), and no other.
TEST_P(CommandSetTest, SaysWhetherItChangesTheDrive) {
  ChangeRecorder recorder;
  DriveLink drive{recorder, std::chrono::seconds(90)};
  GetParam().send(drive);
  const std::string cdb = GetParam().cdb;
  const bool writes = cdb.starts_with("3B") || cdb.starts_with("F30F01") ||
                      cdb.starts_with("F30F80") || cdb.starts_with("F30F82");
  EXPECT_EQ(recorder.changes, std::vector<bool>{writes});
}

// A number wider than its field would reach the drive cut to its low bits, so a block would
// land at another offset or a shorter transfer would be announced than the data sent.
struct WideFieldCase {
  const char* name;
  std::function<Outcome(DriveLink&)> send;
};

void PrintTo(const WideFieldCase& c, std::ostream* os) {
  *os << c.name;
}

class WideFieldTest : public ::testing::TestWithParam<WideFieldCase> {};

TEST_P(WideFieldTest, FailsWithoutSendingAnything) {
  SimRig rig(kVendorDrive);
  rig.discover();
  DriveLink drive = rig.link(0);
  const std::size_t before = rig.execs().size();
  const Outcome outcome = GetParam().send(drive);
  EXPECT_FALSE(outcome.sent);
  EXPECT_FALSE(outcome.good);
  EXPECT_EQ(rig.execs().size(), before);
}

const WideFieldCase kWideFields[] = {
    {"WriteBufferOffsetOver24Bits",
     [](DriveLink& d) { return writeBuffer(d, 0x06, 0x01, 0x011E8000, outBytes(0x8000), 0x80); }},
    {"WriteBufferLengthOver16Bits",
     [](DriveLink& d) { return writeBuffer(d, 0x05, 0x00, 0, outBytes(0x10000), 0x40); }},
    {"WriteBufferBytesLengthOver16Bits",
     [](DriveLink& d) {
       return writeBufferBytes(d, 0x05, 0x00, 1, 2, 3, outBytes(0x10000), 0xC0);
     }},
    {"UploadBlockLengthOver16Bits",
     [](DriveLink& d) { return uploadBlock(d, 0x00018000, outBytes(0x10000), 0, 0); }},
    {"VendorQueryLengthOver16Bits", [](DriveLink& d) { return vendorQuery(d, 0x10050); }},
};

INSTANTIATE_TEST_SUITE_P(WideFields, WideFieldTest, ::testing::ValuesIn(kWideFields),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CommandSet, UploadBlockSendsTheCallersBytes) {
  SimRig rig(kVendorDrive);
  rig.discover();
  DriveLink drive = rig.link(0);
  std::vector<std::uint8_t> bytes(0x8000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  ASSERT_TRUE(uploadBlock(drive, 0x00018000, bytes, 0, 0).good);

  const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), 0x8000);
  char expected[9];
  std::snprintf(expected, sizeof expected, "%08lx", crc);
  EXPECT_EQ(rig.execs().back()["crc32"], expected);
}

TEST(CommandSet, ProgramFlashLeavesTheLinkInTheLongWait) {
  SimRig rig(kVendorDrive);
  rig.discover();
  rig.commandTimeout = std::chrono::seconds(90);
  DriveLink drive = rig.link(0);
  ASSERT_TRUE(programFlash(drive, 0x04).good);
  EXPECT_TRUE(drive.longWait);
}

// An answer is taken only from what its own command brought back: a failed command gives
// none, however much an earlier one left.
TEST(CommandSet, AnAnswerComesFromItsOwnCommandOnly) {
  SimRig rig(R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 2,
      "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
      "faults": [{ "cdb": "12", "nth": 2, "senseKey": 2 }] }] }]})");
  rig.discover();
  DriveLink drive = rig.link(0);
  const Reply<InquiryAnswer> first = inquiry(drive, 96, 0x00);
  ASSERT_TRUE(first.answer);
  EXPECT_EQ(first.answer->identity, "KTV     DVDRW JJX-573   1.01");

  const Reply<InquiryAnswer> failed = inquiry(drive, 96, 0x00);
  EXPECT_FALSE(failed.outcome.good);
  ASSERT_TRUE(failed.outcome.senseFacts());
  EXPECT_EQ(failed.outcome.senseFacts()->key, 0x02);
  EXPECT_FALSE(failed.answer);
}

}  // namespace
}  // namespace romlift
