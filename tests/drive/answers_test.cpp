// The drives' answers parsed from transferBuffer: each field from its bytes, zero bytes of the
// identity shown as blanks, the text after it up to its first zero byte, a short answer told
// apart, and information block 7 written back with its triple replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "drive/answers.h"
#include "sim_rig.h"

namespace romlift {
namespace {

using test::SimRig;

constexpr const char* kOneDrive = R"({
  "virtualTime": true,
  "adapters": [{ "devices": [{ "target": 0, "vendorQuery": true, "vendorProbe": true }] }]
})";

void put(Transport& transport, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), transport.transferBuffer.begin() + offset);
}

TEST(InquiryAnswer, TakesEachFieldFromItsBytes) {
  SimRig rig(kOneDrive);
  Transport& transport = rig.transport;
  transport.transferBuffer.fill(0);
  transport.transferBuffer[0] = 0x05;
  transport.transferBuffer[4] = 91;
  put(transport, 8, "KTV     DVD SAFE ZJX-963BOOT");
  const std::array<std::uint8_t, 6> triple = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9};
  std::copy(triple.begin(), triple.end(), transport.transferBuffer.begin() + 36);
  put(transport, 42, std::string(54, 'x'));
  transport.transferBuffer[90] = '1';
  put(transport, 96, "past the answer");

  const InquiryAnswer answer = inquiryAnswer(transport);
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
  SimRig rig(kOneDrive);
  Transport& transport = rig.transport;
  transport.transferBuffer.fill('x');
  transport.transferBuffer[4] = 31;
  transport.transferBuffer[12] = 0;
  transport.transferBuffer[30] = 0;
  transport.transferBuffer[40] = 0;
  const InquiryAnswer answer = inquiryAnswer(transport);
  EXPECT_EQ(answer.identity, "xxxx xxxxxxxxxxxxxxxxx xxxxx");
  EXPECT_EQ(answer.text, answer.identity + "xxxx");
  EXPECT_EQ(answer.vendorBytes[4], '\0');
  EXPECT_TRUE(answer.identityComplete);
}

TEST(InquiryAnswer, IsShortWhenItsAdditionalLengthEndsBeforeTheRevision) {
  SimRig rig(kOneDrive);
  Transport& transport = rig.transport;
  transport.transferBuffer.fill(0);
  EXPECT_FALSE(inquiryAnswer(transport).identityComplete) << "no data at all";
  transport.transferBuffer[4] = 30;
  EXPECT_FALSE(inquiryAnswer(transport).identityComplete);
  transport.transferBuffer[4] = 31;
  EXPECT_TRUE(inquiryAnswer(transport).identityComplete);
}

TEST(InfoBlock, IsWrittenBackWholeWithItsTripleReplaced) {
  SimRig rig(kOneDrive);
  rig.discover();
  Transport& transport = rig.transport;
  for (std::size_t i = 0; i < kInfoBlockLength; ++i) {
    transport.transferBuffer[i] = static_cast<std::uint8_t>(i);
  }
  InfoBlock block = infoBlock(transport);
  EXPECT_EQ(block.triple(), (package::IdTriple{122, 123, 124, 125, 126, 127}));
  block.setTriple({1, 2, 3, 4, 5, 6});
  transport.transferBuffer.fill(0xEE);

  ASSERT_TRUE(writeInfoBlock(transport, block, 7));
  EXPECT_EQ(rig.execs().back()["cdb"], "F30F01000000070080000000");
  for (std::size_t i = 0; i < kInfoBlockLength; ++i) {
    const auto expected = static_cast<std::uint8_t>(i >= 122 ? i - 121 : i);
    EXPECT_EQ(transport.transferBuffer[i], expected) << i;
  }
}

TEST(SenseAnswer, RecognisesUnitAttentionByItsSenseKeyByte) {
  SimRig rig(kOneDrive);
  rig.transport.sense[2] = 0x06;
  EXPECT_TRUE(senseAnswer(rig.transport).unitAttention());
  rig.transport.sense[2] = 0x02;
  EXPECT_FALSE(senseAnswer(rig.transport).unitAttention());
}

}  // namespace
}  // namespace romlift
