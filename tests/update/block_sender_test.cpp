// The block loop every family uses: offsets, the remainder, the stop at the first refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/block_sender.h"

namespace romlift::test {
namespace {

using update::BlockRegion;

// One parameter set. As the cases show, the region lists image offset, drive offset, length, block
// size and remainder handling. It also gives the block the callback refuses, the expected return
// value, the send trail and the progress reports.
struct BlockCase {
  const char* name;
  BlockRegion region;
  int refuseAt;  // index of the block the drive refuses; -1 for none
  bool result;
  std::vector<std::string> blocks;  // "image>drive+length" in the order sent
  std::vector<std::uint32_t> sent;  // what the progress callback was told
};

class SendBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(SendBlocks, SendsEachBlockOnceInOrderAndStopsAtTheFirstRefusal) {
  const BlockCase& c = GetParam();
  std::vector<std::string> blocks;
  std::vector<std::uint32_t> sent;
  const bool result = update::sendBlocks(
      c.region,
      [&](std::uint32_t image, std::uint32_t drive, std::uint32_t length) {
        blocks.push_back(std::to_string(image) + ">" + std::to_string(drive) + "+" +
                         std::to_string(length));
        // Every block is accepted except the one whose zero-based index equals refuseAt; -1
        // matches none.
        return static_cast<int>(blocks.size()) - 1 != c.refuseAt;
      },
      [&](std::uint32_t done) { sent.push_back(done); });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(blocks, c.blocks);
  EXPECT_EQ(sent, c.sent);
}

constexpr auto kShort = BlockRegion::Remainder::sentShort;
constexpr auto kLeftOut = BlockRegion::Remainder::leftOut;

// Length 25 with block size 10 sends 0+10 and 10+10; leftOut then drops the last 5, while
// sentShort adds 20>20+5 and reports 25. A length of 9 makes no whole block, and a block size of 0
// sends nothing; both return true.
INSTANTIATE_TEST_SUITE_P(
    Regions, SendBlocks,
    ::testing::Values(
        BlockCase{"wholeBlocks",
                  {100, 100, 30, 10, kLeftOut},
                  -1,
                  true,
                  {"100>100+10", "110>110+10", "120>120+10"},
                  {10, 20, 30}},
        BlockCase{"remainderLeftOut",
                  {0, 0, 25, 10, kLeftOut},
                  -1,
                  true,
                  {"0>0+10", "10>10+10"},
                  {10, 20}},
        BlockCase{"remainderSentShort",
                  {0, 0, 25, 10, kShort},
                  -1,
                  true,
                  {"0>0+10", "10>10+10", "20>20+5"},
                  {10, 20, 25}},
        BlockCase{"toOtherDriveOffsets",
                  {500, 0, 20, 10, kLeftOut},
                  -1,
                  true,
                  {"500>0+10", "510>10+10"},
                  {10, 20}},
        BlockCase{"refusalStops", {0, 0, 40, 10, kLeftOut}, 1, false, {"0>0+10", "10>10+10"}, {10}},
        BlockCase{"noWholeBlock", {0, 0, 9, 10, kLeftOut}, -1, true, {}, {}},
        BlockCase{"noBlockSize", {0, 0, 30, 0, kShort}, -1, true, {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace romlift::test
