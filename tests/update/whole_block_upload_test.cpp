// Families A and C: whole blocks from uploadStart to the same drive addresses, then one
// PROGRAM FLASH; on a raw package both send the image area as it stands.
#include <gtest/gtest.h>

#include <algorithm>

#include "vendor_rig.h"

namespace romlift::test {
namespace {

// blocks is the number of UPLOAD BLOCK commands expected, and programOption is the option byte
// expected in PROGRAM FLASH, which may differ from flashOptions.
struct BlockCase {
  const char* name;
  const char* model;
  std::uint16_t uploadStart;
  std::uint32_t uploadLength;
  std::uint16_t uploadBlockSize;
  std::uint8_t flashOptions;
  std::uint32_t blocks;
  std::uint8_t programOption;
};

class WholeBlocks : public ::testing::TestWithParam<BlockCase> {};

// Each block's drive address equals its image offset, so the expected trail passes uploadStart as
// both offset and address.
TEST_P(WholeBlocks, GoToTheirOwnOffsetsThenTheDriveProgramsThem) {
  const BlockCase& c = GetParam();
  PackageSpec setup = vendorPackage(c.model);
  setup.uploadStart = c.uploadStart;
  setup.uploadLength = c.uploadLength;
  setup.uploadBlockSize = c.uploadBlockSize;
  setup.flashOptions = c.flashOptions;
  RunRig rig(scenarioWith({vendorDrive()}), setup);
  updateAnsweringNoToRestart(rig);

  // The expected count is the length divided by the block size, rounded down: 0x1F0000 / 0x8000 =
  // 62, 0x1F000A also gives 62 with 10 bytes left over, 0x1E0000 / 0x7000 = 68 (0x4000 left), and
  // 0x10010 / 0x1000 = 16 (0x10 left).
  std::vector<std::string> expected =
      blocks(imageArea(rig), c.uploadStart, c.uploadStart, c.uploadBlockSize, c.blocks);
  expected.push_back(program(c.programOption));
  EXPECT_EQ(uploadTrail(rig), expected);
  // Progress tops out at 90 whatever the number of blocks.
  EXPECT_EQ(rig.window.progressMax, 90);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
  EXPECT_EQ(rig.drive().revision(), "1.02");
}

// Family C clears option bits 2 and 3, so 0x0D becomes 0x01 and 0x04 becomes 0x00, while family A
// sends 0x0D unchanged; the name field labels each instance.
INSTANTIATE_TEST_SUITE_P(
    FamiliesAAndC, WholeBlocks,
    ::testing::Values(
        BlockCase{"A_shippedValues", "ZJX-962", 0, 0x1F0000, 0x8000, 0x04, 62, 0x04},
        BlockCase{"A_remainderOf10BytesIsDropped", "VJX-963", 0, 0x1F000A, 0x8000, 0x04, 62, 0x04},
        BlockCase{"A_sendsTheWholeOptionByte", "YJX-96C", 0x1234, 0x1E0000, 0x7000, 0x0D, 68, 0x0D},
        BlockCase{"C_clearsOptionBits2And3", "ZJX-96C", 0, 0x1F0000, 0x8000, 0x0D, 62, 0x01},
        BlockCase{"C_remainderIsDropped", "ZJX-96C", 0x0100, 0x10010, 0x1000, 0x04, 16, 0x00}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// With the shipped values, the first and last of the 62 UPLOAD BLOCK CDBs carry addresses 0 and
// 0x1E8000 with length 0x8000 in bytes 8 and 9, and PROGRAM FLASH carries option 04h in byte 3.
TEST(FamilyA, WorkedExampleCommandBytes) {
  RunRig rig(scenarioWith({vendorDrive()}), vendorPackage("ZJX-962"));
  updateAnsweringNoToRestart(rig);

  const auto uploads = rig.cdbsStartingWith("F30F82");
  ASSERT_EQ(uploads.size(), 62u);
  EXPECT_EQ(uploads.front(), "F30F82000000000080000000");
  EXPECT_EQ(uploads.back(), "F30F8200001E800080000000");
  EXPECT_EQ(rig.cdbsStartingWith("F30F80"), std::vector<std::string>{"F30F80040000000000000000"});
  // Upload status first, then the programming's long wait.
  const auto status = rig.window.callsOf("setStatusText");
  // Dereferencing upload + 1 assumes at least one status text follows "Upload...".
  const auto upload = std::find(status.begin(), status.end(), "Upload...");
  ASSERT_NE(upload, status.end());
  EXPECT_EQ(*(upload + 1), "Update...");
}

}  // namespace
}  // namespace romlift::test
