// Family D byte for byte: the identification block, the upper and the main region in 8 KiB
// WRITE BUFFER blocks, the progress steps, and the numbered stop of a refused block.
#include <gtest/gtest.h>

#include <cstdio>

#include "run_rig.h"

namespace romlift::test {
namespace {

// Shown when the drive refuses any WRITE BUFFER block of the upper or main region, and the run
// then stops with exit code 5.
constexpr const char* kError973 = "Error 973!!!\nPlease contact your vendor immediately!";

// WRITE BUFFER mode 05h, buffer 0, 24-bit offset, 8 KiB, control byte.
std::string downloadCdb(std::uint32_t offset, std::uint8_t control) {
  // 24 hex digits and the null fit in 32 chars, and masking the offset to 24 bits keeps %06X at
  // six digits; offset 100h with control 40h gives 3B0500000100002000400000.
  char text[32];
  std::snprintf(text, sizeof text, "3B0500%06X002000%02X0000", offset & 0xFFFFFFu, control);
  return text;
}

// Drive flash bytes [address, address + length) against package image bytes from `imageOffset`
// on.
void expectProgrammed(RunRig& rig, const std::string& area, std::size_t address,
                      std::size_t imageOffset, std::size_t length) {
  // ASSERT and FAIL return from this void helper, so a missing area, a short area or the first
  // differing byte ends the check and no later byte is reported.
  const auto& flash = rig.drive().flash();
  ASSERT_TRUE(flash.contains(area)) << area;
  const std::vector<std::uint8_t>& memory = flash.at(area);
  ASSERT_GE(memory.size(), address + length) << area;
  for (std::size_t i = 0; i < length; ++i) {
    if (memory[address + i] != rig.packageBytes[imageOffset + i]) {
      FAIL() << area << " differs at drive address " << address + i;
    }
  }
}

// The package's upload length and block size mean nothing to family D.
PackageSpec familyDPackage() {
  // Only uploadStart counts here, since every block offset begins at 100h; the odd length and
  // block size let the first test show they stay untouched.
  PackageSpec setup;
  setup.uploadStart = 0x0100;
  setup.uploadLength = 0x1234;
  setup.uploadBlockSize = 0x100;
  return setup;
}

TEST(FamilyD, SendsTheUpperThenTheMainRegionInBlocksOf8KiB) {
  RunRig rig(scenarioWith({jjx573Drive()}), familyDPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  ASSERT_FALSE(rig.found().package.idValid);
  rig.window.clearCalls();
  rig.window.userClicksUpdate();

  std::vector<std::string> expected;
  // 64 upper blocks with control 00h cover 80000h bytes and 184 main blocks with control 40h cover
  // 170000h; both runs start again at offset 100h, 248 blocks in all.
  for (std::uint32_t k = 0; k < 64; ++k) expected.push_back(downloadCdb(0x100 + k * 0x2000, 0x00));
  for (std::uint32_t k = 0; k < 184; ++k) {
    expected.push_back(downloadCdb(0x100 + k * 0x2000, 0x40));
  }
  EXPECT_EQ(rig.cdbsStartingWith("3B"), expected);
  for (const auto& line : rig.execs()) {
    if (line["cdb"].get<std::string>().starts_with("3B")) {
      EXPECT_EQ(line["len"], 0x2000);
    }
  }
  // The upper region comes from the image at 170000h and the main region from 100h, and each lands
  // at drive address 100h of its area.
  expectProgrammed(rig, "wb05-00", 0x100, 0x170000, 0x80000);
  expectProgrammed(rig, "wb05-40", 0x100, 0x100, 0x170000);

  // A single range of 0 to 90; the position passes 18, 30 and 72, is set to 72 twice and ends at
  // 90.
  EXPECT_EQ(rig.window.callsOf("setProgressRange"), std::vector<std::string>{"0,90"});
  EXPECT_EQ(rig.window.callsOf("setProgressPosition"),
            (std::vector<std::string>{"0", "18", "30", "72", "72", "90"}));
  // No Update... or Reload text appears between the upload and the success.
  EXPECT_EQ(rig.window.callsOf("setStatusText"),
            (std::vector<std::string>{"Upload...", "Update Successful"}));
  // The sequence's fixed regions leave the package's values as the package gives them.
  EXPECT_EQ(rig.found().package.values.uploadLength, 0x1234u);
  EXPECT_EQ(rig.found().package.values.uploadBlockSize, 0x100u);
}

TEST(FamilyD, HandsTheDriveTheIdentificationBlockFirstWhenItPassedItsTests) {
  nlohmann::json drive = jjx573Drive();
  // With the vendor query off and these INQUIRY and vendor bytes the drive passes its tests, so
  // identify marks the identification valid.
  drive["vendorQuery"] = false;
  drive["inquiry36"] = "000000000000";
  drive["vendorTriple"] = "12ED34CB56A9";
  RunRig rig(scenarioWith({drive}), familyDPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  ASSERT_TRUE(rig.found().package.idValid);
  rig.window.userClicksUpdate();

  const auto writes = rig.cdbsStartingWith("3B");
  // One identification write comes before the same 248 blocks, and the first image block still
  // follows it at 100h with control 00h.
  ASSERT_EQ(writes.size(), 1u + 248u);
  // A six-byte write with control C0h, whose bytes land in area wb05-c0 as the drive's
  // vendorTriple.
  EXPECT_EQ(writes[0], "3B0500123456000006C00000");
  EXPECT_EQ(writes[1], downloadCdb(0x100, 0x00));
  const auto& flash = rig.drive().flash();
  ASSERT_TRUE(flash.contains("wb05-c0"));
  EXPECT_EQ(std::vector<std::uint8_t>(flash.at("wb05-c0").begin(), flash.at("wb05-c0").begin() + 6),
            (std::vector<std::uint8_t>{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}));
}

TEST(FamilyD, GoesOnWhenTheDriveRefusesTheIdentificationBlock) {
  nlohmann::json drive = jjx573Drive();
  drive["vendorQuery"] = false;
  drive["inquiry36"] = "000000000000";
  drive["vendorTriple"] = "12ED34CB56A9";
  // This prefix matches only the identification write, which sense key 5 refuses once.
  drive["faults"] = {{{"cdb", "3B0500123456"}, {"nth", 1}, {"senseKey", 5}}};
  RunRig rig(scenarioWith({drive}), familyDPackage());
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdYes);
  rig.identifyAndUpdate();
  // All 249 writes still go out, and the yes to the restart question gives exit code 3010.
  EXPECT_EQ(rig.cdbsStartingWith("3B").size(), 1u + 248u);
  EXPECT_EQ(rig.run.shell.exitCode(), 3010);
}

class RefusedBlock : public ::testing::TestWithParam<int> {};

TEST_P(RefusedBlock, StopsWithError973AndExitCode5) {
  nlohmann::json drive = jjx573Drive();
  drive["faults"] = {{{"cdb", "3B05"}, {"nth", GetParam()}, {"senseKey", 4}}};
  RunRig rig(scenarioWith({drive}), familyDPackage());
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox(kError973, std::nullopt, kMbOk);
  rig.identifyAndUpdate();
  // The refused block is the last WRITE BUFFER sent, and no command starting with 00 follows it.
  EXPECT_EQ(rig.cdbsStartingWith("3B").size(), static_cast<std::size_t>(GetParam()));
  EXPECT_TRUE(rig.cdbsStartingWith("00").empty()) << "no completion after the stop";
  EXPECT_EQ(rig.run.shell.exitCode(), 5);
  EXPECT_TRUE(rig.window.closeBox);
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_EQ(rig.system.libraryFrees, 1);
}

// The first and last block of the upper region, the first of the main region.
INSTANTIATE_TEST_SUITE_P(Blocks, RefusedBlock, ::testing::Values(1, 64, 65));

// The queue runs from the last drive to the first, so drive 1 finishes its update before drive 0
// refuses its first block, and the exit code is still 5.
TEST(FamilyD, AStopOnTheSecondDriveReportsItsCodeWhateverTheFirstGave) {
  nlohmann::json failing = jjx573Drive(0);
  failing["faults"] = {{{"cdb", "3B05"}, {"nth", 1}, {"senseKey", 4}}};
  RunRig rig(scenarioWith({failing, jjx573Drive(1)}), familyDPackage());
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox(kError973, std::nullopt, kMbOk);
  rig.identifyAndUpdate();
  EXPECT_EQ(rig.window.callsOf("setStatusText").size(), 3u);  // upload, success, upload
  EXPECT_EQ(rig.run.shell.exitCode(), 5);
}

}  // namespace
}  // namespace romlift::test
