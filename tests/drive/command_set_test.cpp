// Every command's bytes, direction and length, as a device receives them, and what the
// procedure gets of the answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "drive/commands.h"
#include "recording_device.h"
#include "scsi/codes.h"
#include "scsi/sense.h"

namespace romlift {
namespace {

using test::RecordingDevice;

struct CommandCase {
  const char* name;
  std::function<Outcome(DriveLink&)> send;
  const char* cdb;  // the 12 bytes in hex
  Direction dir;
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
  RecordingDevice device;
  DriveLink drive{device, std::chrono::seconds(90)};
  c.send(drive);

  ASSERT_EQ(device.log.size(), 1u);
  const RecordingDevice::Sent& sent = device.log[0];
  EXPECT_EQ(sent.cdbHex(), c.cdb);
  EXPECT_EQ(sent.direction, c.dir);
  EXPECT_EQ(sent.length, c.len);
  EXPECT_EQ(sent.timeout, std::chrono::seconds(90));
}

InfoBlock infoBlockOf(std::uint8_t fill) {
  InfoBlock block;
  block.bytes.fill(fill);
  return block;
}

const CommandCase kCommands[] = {
    {"Inquiry", [](DriveLink& d) { return inquiry(d, 96, 0x00).outcome; },
     "120000006000000000000000", Direction::in, 96},
    {"VendorInquiry", [](DriveLink& d) { return vendorInquiry(d).outcome; },
     "1200000060C0000000000000", Direction::in, 96},
    {"InquiryShortAllocation", [](DriveLink& d) { return inquiry(d, 36, 0x00).outcome; },
     "120000002400000000000000", Direction::in, 36},
    {"TestUnitReady", [](DriveLink& d) { return testUnitReady(d); }, "000000000000000000000000",
     Direction::none, 0},
    {"VendorProbe", [](DriveLink& d) { return vendorProbe(d); }, "F30E02000000000000000000",
     Direction::in, 128},
    {"VendorQueryEmpty", [](DriveLink& d) { return vendorQuery(d, 0); }, "F30F00000000000000000000",
     Direction::in, 0},
    {"VendorQuery80", [](DriveLink& d) { return vendorQuery(d, 80); }, "F30F00000000000050000000",
     Direction::in, 80},
    {"WriteInfoBlock", [](DriveLink& d) { return writeInfoBlock(d, infoBlockOf(0x11), 7); },
     "F30F01000000070080000000", Direction::out, 128},
    {"WriteInfoBlockHighNumber",
     [](DriveLink& d) { return writeInfoBlock(d, infoBlockOf(0x22), 0xABCD); },
     "F30F010000ABCD0080000000", Direction::out, 128},
    {"ReadInfoBlock", [](DriveLink& d) { return readInfoBlock(d, 7).outcome; },
     "F30F02000000070080000000", Direction::in, 128},
    {"ProgramFlash", [](DriveLink& d) { return programFlash(d, 0x0C); }, "F30F800C0000000000000000",
     Direction::none, 0},
    // The worked example: D = 00018000h, N = 8000h.
    {"UploadBlock", [](DriveLink& d) { return uploadBlock(d, 0x00018000, outBytes(0x8000), 0, 0); },
     "F30F82000001800080000000", Direction::out, 0x8000},
    {"UploadBlockAllBytes",
     [](DriveLink& d) { return uploadBlock(d, 0x12345678, outBytes(0x0102), 0xAA, 0xBB); },
     "F30F8200123456780102AABB", Direction::out, 0x0102},
    {"WriteBufferOffset",
     [](DriveLink& d) { return writeBuffer(d, 0x05, 0x00, 0x012345, outBytes(0x2000), 0x40); },
     "3B0500012345002000400000", Direction::out, 0x2000},
    {"WriteBufferLargestOffsetAndLength",
     [](DriveLink& d) { return writeBuffer(d, 0x06, 0x01, 0xFFFFFF, outBytes(0xFFFF), 0x80); },
     "3B0601FFFFFF00FFFF800000", Direction::out, 0xFFFF},
    {"WriteBufferEmpty", [](DriveLink& d) { return writeBuffer(d, 0x01, 0x01, 0, {}, 0x00); },
     "3B0101000000000000000000", Direction::out, 0},
    {"WriteBufferBytes",
     [](DriveLink& d) {
       return writeBufferBytes(d, 0x05, 0x00, 0x12, 0x34, 0x56, outBytes(6), 0xC0);
     },
     "3B0500123456000006C00000", Direction::out, 6},
};

INSTANTIATE_TEST_SUITE_P(AllCommands, CommandSetTest, ::testing::ValuesIn(kCommands),
                         [](const auto& param) { return std::string(param.param.name); });

// What holds the machine during an update and every route's guard read this: every command
// that writes to the drive is one (WRITE BUFFER, the vendor group's write of an information
// block, programming and upload of a block), and no other.
TEST_P(CommandSetTest, SaysWhetherItChangesTheDrive) {
  RecordingDevice device;
  DriveLink drive{device, std::chrono::seconds(90)};
  GetParam().send(drive);
  const std::string cdb = GetParam().cdb;
  const bool writes = cdb.starts_with("3B") || cdb.starts_with("F30F01") ||
                      cdb.starts_with("F30F80") || cdb.starts_with("F30F82");
  ASSERT_EQ(device.log.size(), 1u);
  EXPECT_EQ(scsi::changesDrive(device.log[0].cdb), writes);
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
  RecordingDevice device;
  DriveLink drive{device, std::chrono::seconds(90)};
  const Outcome outcome = GetParam().send(drive);
  EXPECT_FALSE(outcome.sent);
  EXPECT_FALSE(outcome.good);
  EXPECT_TRUE(device.log.empty());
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
  RecordingDevice device;
  DriveLink drive{device, std::chrono::seconds(90)};
  std::vector<std::uint8_t> bytes(0x8000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  ASSERT_TRUE(uploadBlock(drive, 0x00018000, bytes, 0, 0).good);
  ASSERT_EQ(device.log.size(), 1u);
  EXPECT_EQ(device.log[0].bytesOut, bytes);
}

TEST(CommandSet, ProgramFlashAndEveryCommandAfterItRunUnderTheLongWait) {
  RecordingDevice device;
  DriveLink drive{device, std::chrono::seconds(90)};
  ASSERT_TRUE(programFlash(drive, 0x04).good);
  EXPECT_TRUE(drive.longWait);
  testUnitReady(drive);
  ASSERT_EQ(device.log.size(), 2u);
  EXPECT_TRUE(device.log[0].longWait);
  EXPECT_TRUE(device.log[1].longWait);
}

// A drive's answer as the procedure receives it.
RecordingDevice::Answer answered(std::vector<std::uint8_t> bytes) {
  RecordingDevice::Answer answer;
  answer.bytes = std::move(bytes);
  answer.countBytes = true;
  return answer;
}

RecordingDevice::Answer failedWith(std::uint8_t senseKey) {
  RecordingDevice::Answer answer;
  answer.outcome = Outcome{};
  answer.outcome.sent = true;
  answer.outcome.targetStatus = scsi::kCheckCondition;
  const auto sense = scsi::fixedSense({senseKey, 0, 0});
  std::copy(sense.begin(), sense.end(), answer.outcome.sense.begin());
  return answer;
}

std::vector<std::uint8_t> inquiryBytes() {
  std::vector<std::uint8_t> bytes(96, 0x00);
  bytes[0] = 0x05;
  const std::string identity = "KTV     DVDRW JJX-573   1.01";
  std::copy(identity.begin(), identity.end(), bytes.begin() + 8);
  return bytes;
}

// An answer is taken only from what its own command brought back: a failed command gives
// none, however much an earlier one left, and a short one gives no more than came.
TEST(CommandSet, AnAnswerComesFromItsOwnCommandOnly) {
  RecordingDevice device;
  std::vector<RecordingDevice::Answer> answers = {answered(inquiryBytes()), failedWith(0x02)};
  device.answer = [&answers](const RecordingDevice::Sent&) {
    RecordingDevice::Answer next = answers.front();
    answers.erase(answers.begin());
    return next;
  };
  DriveLink drive{device, std::chrono::seconds(90)};
  const Reply<InquiryAnswer> first = inquiry(drive, 96, 0x00);
  ASSERT_TRUE(first.answer);
  EXPECT_EQ(first.answer->identity, "KTV     DVDRW JJX-573   1.01");

  const Reply<InquiryAnswer> failed = inquiry(drive, 96, 0x00);
  EXPECT_FALSE(failed.outcome.good);
  ASSERT_TRUE(failed.outcome.senseFacts());
  EXPECT_EQ(failed.outcome.senseFacts()->key, 0x02);
  EXPECT_FALSE(failed.answer);
}

// An information block is written back only as the drive gave it whole: a block answered
// short or empty, or a read the route refused, gives none.
TEST(CommandSet, AnInformationBlockComesOnlyWhole) {
  struct Case {
    const char* name;
    RecordingDevice::Answer answer;
    bool whole;
  };
  RecordingDevice::Answer refused;
  refused.outcome = Outcome{};
  const Case cases[] = {
      {"whole", answered(std::vector<std::uint8_t>(128, 0x5A)), true},
      {"short", answered(std::vector<std::uint8_t>(127, 0x5A)), false},
      {"empty", answered({}), false},
      {"refused", refused, false},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    device.answer = [&c](const RecordingDevice::Sent&) { return c.answer; };
    DriveLink drive{device, std::chrono::seconds(90)};
    const Reply<InfoBlock> reply = readInfoBlock(drive, 7);
    EXPECT_EQ(reply.answer.has_value(), c.whole) << c.name;
    if (c.whole) {
      EXPECT_EQ(reply.answer->bytes[127], 0x5A) << c.name;
    }
  }
}

}  // namespace
}  // namespace romlift
