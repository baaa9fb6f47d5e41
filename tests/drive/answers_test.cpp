// The drives' answers parsed from the bytes one command brought back: each field from its bytes,
// zero bytes of the identity shown as blanks, the text after it up to its first zero byte, a
// short answer told apart, information block 7 written back with its triple replaced, and what
// an outcome says of the drive.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "drive/answers.h"
#include "drive/commands.h"
#include "sim_rig.h"

namespace romlift {
namespace {

using test::SimRig;

using InquiryBytes = std::array<std::uint8_t, 96>;

void put(InquiryBytes& bytes, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

TEST(InquiryAnswer, TakesEachFieldFromItsBytes) {
  InquiryBytes bytes{};
  bytes[0] = 0x05;
  bytes[4] = 91;
  put(bytes, 8, "KTV     DVD SAFE ZJX-963BOOT");
  const std::array<std::uint8_t, 6> triple = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9};
  std::copy(triple.begin(), triple.end(), bytes.begin() + 36);
  put(bytes, 42, std::string(54, 'x'));
  bytes[90] = '1';

  const InquiryAnswer answer = inquiryAnswer(bytes);
  EXPECT_EQ(answer.identity, "KTV     DVD SAFE ZJX-963BOOT");
  EXPECT_EQ(answer.text.substr(0, 28), answer.identity);
  EXPECT_EQ(answer.text.size(), 88u) << "the text runs to byte 95 at most";
  EXPECT_EQ(std::string(answer.productTail.begin(), answer.productTail.end()), "SAFE");
  EXPECT_EQ(std::string(answer.revision.begin(), answer.revision.end()), "BOOT");
  EXPECT_EQ(answer.triple, triple);
  EXPECT_EQ(answer.familyChar, '1');
  EXPECT_EQ(answer.peripheralType, kCdDvdDeviceType);
  EXPECT_TRUE(answer.identityComplete);
}

TEST(InquiryAnswer, ShowsZeroBytesOfTheIdentityAsBlanksAndKeepsThemForComparisons) {
  InquiryBytes bytes;
  bytes.fill('x');
  bytes[4] = 31;
  bytes[12] = 0;
  bytes[30] = 0;
  bytes[40] = 0;
  const InquiryAnswer answer = inquiryAnswer(bytes);
  EXPECT_EQ(answer.identity, "xxxx xxxxxxxxxxxxxxxxx xxxxx");
  EXPECT_EQ(answer.text, answer.identity + "xxxx");
  EXPECT_EQ(answer.vendorBytes[4], '\0');
  EXPECT_TRUE(answer.identityComplete);
}

TEST(InquiryAnswer, IsShortWhenItsAdditionalLengthEndsBeforeTheRevision) {
  InquiryBytes bytes{};
  EXPECT_FALSE(inquiryAnswer(bytes).identityComplete) << "no data at all";
  bytes[4] = 30;
  EXPECT_FALSE(inquiryAnswer(bytes).identityComplete);
  bytes[4] = 31;
  EXPECT_TRUE(inquiryAnswer(bytes).identityComplete);
  // The additional length promises the revision, but fewer bytes came back.
  EXPECT_FALSE(inquiryAnswer(std::span(bytes).first(35)).identityComplete);
}

TEST(InquiryAnswer, ReadsNothingPastTheBytesThatCameBack) {
  InquiryBytes bytes;
  bytes.fill('y');
  const InquiryAnswer answer = inquiryAnswer(std::span(bytes).first(10));
  EXPECT_EQ(answer.identity, "yy" + std::string(26, ' '));
  EXPECT_FALSE(answer.familyChar);
  EXPECT_FALSE(answer.triple);
  // Each field needs all of its own bytes: the triple bytes 36 to 41, the family character 90.
  EXPECT_FALSE(inquiryAnswer(std::span(bytes).first(41)).triple);
  EXPECT_TRUE(inquiryAnswer(std::span(bytes).first(42)).triple);
  EXPECT_FALSE(inquiryAnswer(std::span(bytes).first(90)).familyChar);
  EXPECT_EQ(inquiryAnswer(std::span(bytes).first(91)).familyChar, 'y');
}

TEST(InfoBlock, IsWrittenBackWholeWithItsTripleReplaced) {
  SimRig rig(R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 0,
      "vendorQuery": true, "vendorProbe": true }] }]})");
  rig.discover();
  DriveLink drive = rig.link(0);
  InfoBlock block;
  for (std::size_t i = 0; i < kInfoBlockLength; ++i) block.bytes[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(block.triple(), (package::IdTriple{122, 123, 124, 125, 126, 127}));
  block.setTriple({1, 2, 3, 4, 5, 6});

  ASSERT_TRUE(writeInfoBlock(drive, block, 7).good);
  EXPECT_EQ(rig.execs().back()["cdb"], "F30F01000000070080000000");
  std::array<std::uint8_t, kInfoBlockLength> expected{};
  for (std::size_t i = 0; i < kInfoBlockLength; ++i) {
    expected[i] = static_cast<std::uint8_t>(i >= 122 ? i - 121 : i);
  }
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08lx",
                crc32(crc32(0L, Z_NULL, 0), expected.data(), kInfoBlockLength));
  EXPECT_EQ(rig.execs().back()["crc32"], crc);
}

struct RefusalCase {
  const char* name;
  Outcome outcome;
  bool illegalRequest;
  bool unitAttention;
};

Outcome checkCondition(std::uint8_t senseKey) {
  Outcome outcome;
  outcome.sent = true;
  outcome.targetStatus = scsi::kCheckCondition;
  outcome.sense[0] = 0x70;  // fixed format
  outcome.sense[2] = senseKey;
  return outcome;
}

Outcome withHostStatus(Outcome outcome, std::uint8_t status) {
  outcome.hostStatus = status;
  return outcome;
}

Outcome timedOut(Outcome outcome) {
  outcome.timedOut = true;
  return outcome;
}

// Only the drive's own CHECK CONDITION says what it refused; a failure on the way says
// nothing of the drive, whatever sense bytes are left.
TEST(Outcome, TellsTheDrivesOwnRefusalFromAFailureOnTheWay) {
  const RefusalCase cases[] = {
      {"IllegalRequest", checkCondition(0x05), true, false},
      {"UnitAttention", checkCondition(0x06), false, true},
      {"UnitAttentionWithFlagBits", checkCondition(0x26), false, true},
      {"NotReady", checkCondition(0x02), false, false},
      {"HostError", withHostStatus(checkCondition(0x05), 0x11), false, false},
      {"TimedOut", timedOut(checkCondition(0x06)), false, false},
      {"NeverSent", Outcome{}, false, false},
  };
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(c.outcome.illegalRequest(), c.illegalRequest) << c.name;
    EXPECT_EQ(c.outcome.unitAttention(), c.unitAttention) << c.name;
  }
}

}  // namespace
}  // namespace romlift
