// Family E byte for byte: the opening, block and closing WRITE BUFFER commands, the control
// byte chosen by the options, the boot step of JJQ-363, and the numbered write errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "run_rig.h"

namespace romlift::test {
namespace {

// WRITE BUFFER: mode, buffer id, 24-bit offset, 16-bit length, control byte.
std::string writeBufferCdb(std::uint8_t mode, std::uint8_t id, std::uint32_t offset,
                           std::uint32_t length, std::uint8_t control) {
  // Eight fields give 24 hex digits, within 32 chars with the null, and the offset is masked to 24
  // bits and the length to 16; mode 06h, id 00h, offset 1E8000h, length 8000h, control 00h gives
  // 3B06001E8000008000000000.
  char text[32];
  std::snprintf(text, sizeof text, "3B%02X%02X%06X00%04X%02X0000", mode, id, offset & 0xFFFFFFu,
                length & 0xFFFFu, control);
  return text;
}

// The expected main transfer: an opening of mode 01h, id 01h whose control is always 00h, one mode
// 06h block at start + k × blockSize for each k, and a mode 07h close carrying the blocks'
// control.
std::vector<std::string> mainTransfer(std::uint32_t start, std::uint32_t blockSize, int blocks,
                                      std::uint8_t control) {
  std::vector<std::string> cdbs = {writeBufferCdb(0x01, 0x01, 0, 0, 0x00)};
  for (int k = 0; k < blocks; ++k) {
    cdbs.push_back(writeBufferCdb(0x06, 0x00, start + static_cast<std::uint32_t>(k) * blockSize,
                                  blockSize, control));
  }
  cdbs.push_back(writeBufferCdb(0x07, 0x00, 0, 0, control));
  return cdbs;
}

PackageSpec familyEPackage(std::string model, std::uint8_t options) {
  // Only the model and the options are set; with the remaining defaults the first test expects 62
  // blocks of 8000h from offset 0.
  PackageSpec setup;
  setup.model = std::move(model);
  setup.flashOptions = options;
  return setup;
}

TEST(FamilyE, SendsTheShippedLayoutAsTheWorkedExampleSays) {
  RunRig rig(scenarioWith({jjx573Drive()}), familyEPackage("JJQ-365", 0x04));
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  const auto writes = rig.cdbsStartingWith("3B");
  // Options 04h leave bit 0 clear, so the control is 00h throughout.
  EXPECT_EQ(writes, mainTransfer(0, 0x8000, 62, 0x00));
  ASSERT_EQ(writes.size(), 64u);
  EXPECT_EQ(writes[0], "3B0101000000000000000000");
  EXPECT_EQ(writes[1], "3B0600000000008000000000");
  // Index 62 is the last of the 62 blocks, at 61 × 8000h = 1E8000h.
  EXPECT_EQ(writes[62], "3B06001E8000008000000000");
  EXPECT_EQ(writes[63], "3B0700000000000000000000");
  const auto& flash = rig.drive().flash().at("wb07-00");
  // 62 × 8000h = 1F0000h bytes land in area wb07-00 exactly as the package holds them from offset
  // 0.
  ASSERT_GE(flash.size(), 0x1F0000u);
  EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 0x1F0000, rig.packageBytes.begin()));
  EXPECT_EQ(rig.window.callsOf("setProgressRange"), std::vector<std::string>{"0,90"});
  // Without a boot step the progress takes only positions 72 and 90.
  EXPECT_EQ(rig.window.callsOf("setProgressPosition"), (std::vector<std::string>{"72", "90"}));
}

struct ControlCase {
  std::uint8_t options;
  std::uint8_t control;
};

class MainControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(MainControl, IsChosenByOptionBit0ButNeverForTheOpeningCommand) {
  PackageSpec setup = familyEPackage("YJQ-963", GetParam().options);
  setup.uploadStart = 0x0300;
  setup.uploadBlockSize = 0x4000;
  setup.uploadLength = 3 * 0x4000 + 10;  // the short rest is not sent
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  EXPECT_EQ(rig.cdbsStartingWith("3B"), mainTransfer(0x300, 0x4000, 3, GetParam().control));
}

// Bit 0 alone decides: options 01h and 05h give control 80h, and 00h and 02h give 00h.
INSTANTIATE_TEST_SUITE_P(Options, MainControl,
                         ::testing::Values(ControlCase{0x00, 0x00}, ControlCase{0x01, 0x80},
                                           ControlCase{0x02, 0x00}, ControlCase{0x05, 0x80}));

struct BootCase {
  std::string model;
  std::uint8_t options;
  bool bootStep;
};

class BootStep : public ::testing::TestWithParam<BootCase> {};

TEST_P(BootStep, SendsTheFirstImageBlockWaitsAndPollsOnlyForJjq363WithBit1) {
  PackageSpec setup = familyEPackage(GetParam().model, GetParam().options);
  setup.uploadStart = 0x0200;
  setup.uploadBlockSize = 0x4000;
  setup.uploadLength = 0x8000;
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  rig.window.clearCalls();
  rig.window.userClicksUpdate();

  const std::uint8_t control = (GetParam().options & 0x01) != 0 ? 0x80 : 0x00;
  std::vector<std::string> expected;
  if (GetParam().bootStep) {
    // The boot step is a whole transfer of its own: an opening with control 00h, then one 4000h
    // block from offset 0 rather than uploadStart and a close, both with control 40h whatever bit
    // 0 says.
    expected = {writeBufferCdb(0x01, 0x01, 0, 0, 0x00), writeBufferCdb(0x06, 0x00, 0, 0x4000, 0x40),
                writeBufferCdb(0x07, 0x00, 0, 0, 0x40)};
  }
  // Then the main transfer from 200h, 8000h / 4000h = 2 blocks.
  const auto main = mainTransfer(0x200, 0x4000, 2, control);
  expected.insert(expected.end(), main.begin(), main.end());
  EXPECT_EQ(rig.cdbsStartingWith("3B"), expected);
  if (!GetParam().bootStep) return;

  // The boot block is the first block of the image, from offset 0.
  const auto& boot = rig.drive().flash().at("wb07-40");
  EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 0x4000, rig.packageBytes.begin()));
  // Nothing is asked of the drive for 5 seconds; then it is polled while it reloads.
  const auto execs = rig.execs();
  std::optional<std::uint64_t> closedAt;
  std::vector<std::uint64_t> pollTimes;
  for (const auto& line : execs) {
    const std::string cdb = line["cdb"];
    // Only the boot close carries control 40h, so closedAt is its time, and the first three
    // all-zero commands after it count as the polls.
    if (cdb == writeBufferCdb(0x07, 0x00, 0, 0, 0x40)) closedAt = line["t"];
    if (cdb == "000000000000000000000000" && closedAt && pollTimes.size() < 3) {
      pollTimes.push_back(line["t"]);
    }
  }
  ASSERT_EQ(pollTimes.size(), 3u);
  ASSERT_TRUE(closedAt);
  EXPECT_GE(pollTimes[0], *closedAt + 5000);
  const auto positions = rig.window.callsOf("setProgressPosition");
  ASSERT_FALSE(positions.empty());
  // Calls were cleared before the click, so the boot step sets no position ahead of 72.
  EXPECT_EQ(positions[0], "72");
}

INSTANTIATE_TEST_SUITE_P(Models, BootStep,
                         ::testing::Values(BootCase{"JJQ-363", 0x02, true},
                                           BootCase{"JJQ-363", 0x03, true},
                                           BootCase{"JJQ-363", 0x04, false},
                                           BootCase{"JJQ-365", 0x02, false},
                                           BootCase{"YJQ-963", 0x02, false}));

TEST(BootStep, StopsPollingADriveThatKeepsReportingUnitAttentionAfterTheCommandTimeout) {
  PackageSpec setup = familyEPackage("JJQ-363", 0x02);
  setup.uploadLength = 0x10000;
  nlohmann::json drive = jjx573Drive();
  // The drive answers every poll with a unit attention for longer than the run lasts.
  drive["unitAttentions"] = 1000000;
  RunRig rig(scenarioWith({drive}), setup);
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identifyAndUpdate();
  // Polls between the boot step's close and the main transfer's opening command.
  std::vector<std::uint64_t> polls;
  bool booted = false;
  for (const auto& line : rig.execs()) {
    const std::string cdb = line["cdb"];
    if (cdb == writeBufferCdb(0x07, 0x00, 0, 0, 0x40)) booted = true;
    if (booted && cdb.starts_with("3B01")) break;
    if (booted && cdb == "000000000000000000000000") polls.push_back(line["t"]);
  }
  // Polling gives up between 90 and 91 seconds after the first poll, and the update still goes on:
  // three boot writes, then open, two blocks and close of the main transfer.
  ASSERT_GE(polls.size(), 2u);
  EXPECT_GE(polls.back() - polls.front(), 90'000u);
  EXPECT_LT(polls.back() - polls.front(), 91'000u);
  EXPECT_EQ(rig.cdbsStartingWith("3B").size(), 3u + 4u);
}

// The nth command starting with failingCdb is refused, and writesSent counts every WRITE BUFFER
// sent, the refused one included.
struct FailureCase {
  std::string model;
  std::uint8_t options;
  std::string failingCdb;  // prefix
  int nth;
  std::string error;  // 911, 912 or 913
  std::int32_t exitCode;
  std::size_t writesSent;
};

class WriteError : public ::testing::TestWithParam<FailureCase> {};

// Every refusal comes after the drive received a command that changes it: never a 0.
TEST_P(WriteError, StopsWithItsMessageAndExitCode) {
  PackageSpec setup = familyEPackage(GetParam().model, GetParam().options);
  setup.uploadLength = 0x20000;  // four blocks
  nlohmann::json drive = jjx573Drive();
  drive["faults"] = {{{"cdb", GetParam().failingCdb}, {"nth", GetParam().nth}, {"senseKey", 4}}};
  RunRig rig(scenarioWith({drive}), setup);
  rig.expectAdministratorQuestion();
  // The number names the refused kind: 911 for an opening, 912 for a block, 913 for a close.
  rig.window.expectMessageBox(
      "Write buffer command error Error " + GetParam().error + "!\nPlease contact your vendor!",
      std::nullopt, kMbOk);
  rig.identifyAndUpdate();
  EXPECT_EQ(rig.cdbsStartingWith("3B").size(), GetParam().writesSent);
  EXPECT_EQ(rig.run.shell.exitCode(), GetParam().exitCode);
  EXPECT_TRUE(rig.window.closeBox);
  EXPECT_TRUE(rig.window.quitRequested);
  // After the stop Upload... stays the only status text, and no success text follows.
  EXPECT_EQ(rig.window.callsOf("setStatusText"), std::vector<std::string>{"Upload..."});
}

// For JJQ-365 the fourth block follows the opening and three blocks, so 5 writes, and its close is
// the sixth; for JJQ-363 the boot step's three writes come first, so the second opening, at 4, is
// the main transfer's.
INSTANTIATE_TEST_SUITE_P(Rows, WriteError,
                         ::testing::Values(FailureCase{"JJQ-365", 0x00, "3B01", 1, "911", 5, 1},
                                           FailureCase{"JJQ-365", 0x00, "3B06", 1, "912", 5, 2},
                                           FailureCase{"JJQ-365", 0x00, "3B06", 4, "912", 5, 5},
                                           FailureCase{"JJQ-365", 0x00, "3B07", 1, "913", 5, 6},
                                           // Boot step of JJQ-363, then the main transfer after it.
                                           FailureCase{"JJQ-363", 0x02, "3B01", 1, "911", 5, 1},
                                           FailureCase{"JJQ-363", 0x02, "3B06", 1, "912", 5, 2},
                                           FailureCase{"JJQ-363", 0x02, "3B07", 1, "913", 5, 3},
                                           FailureCase{"JJQ-363", 0x02, "3B01", 2, "911", 5, 4}));

}  // namespace
}  // namespace romlift::test
