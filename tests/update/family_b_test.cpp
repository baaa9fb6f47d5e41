// Family B: the second region (image 1A0000h-1DFFFFh to drive addresses from 0) when the option
// bits ask for it, then the main image of fixed length 1A0000h; a 40000h-long package holds the
// region alone and changes the run's values for later drives.
#include <gtest/gtest.h>

#include <algorithm>

#include "update/family_b.h"
#include "vendor_rig.h"

namespace romlift::test {
namespace {

constexpr std::uint32_t kRegionStart = 0x1A0000;

struct LayoutCase {
  const char* name;
  std::uint8_t flashOptions;
  std::uint32_t uploadLength;
  std::uint16_t uploadBlockSize;
  std::uint16_t uploadStart;
  std::uint32_t regionBlocks;  // 0: no region step
  std::uint32_t mainBlocks;
  std::uint32_t lastBlock;  // length of a short last main block; 0: none
  bool mainImage;
  std::uint8_t mainOption;
};

class FamilyBLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FamilyBLayout, SendsTheRegionAndTheMainImageAsTheOptionsSay) {
  const LayoutCase& c = GetParam();
  PackageSpec setup = vendorPackage("ZJX-960");
  setup.flashOptions = c.flashOptions;
  setup.uploadLength = c.uploadLength;
  setup.uploadBlockSize = c.uploadBlockSize;
  setup.uploadStart = c.uploadStart;
  RunRig rig(scenarioWith({vendorDrive()}), setup);
  updateAnsweringNoToRestart(rig);

  const auto image = imageArea(rig);
  const std::uint32_t size = c.uploadBlockSize;
  std::vector<std::string> expected;
  if (c.regionBlocks != 0) {
    append(expected, blocks(image, kRegionStart, 0, size, c.regionBlocks));
    expected.push_back(program(0x0C));
  }
  if (c.mainImage) {
    append(expected, blocks(image, c.uploadStart, c.uploadStart, size, c.mainBlocks));
    const std::uint32_t last = c.uploadStart + c.mainBlocks * size;
    if (c.lastBlock != 0) expected.push_back(block(image, last, last, c.lastBlock));
    expected.push_back(program(c.mainOption));
  }
  EXPECT_EQ(uploadTrail(rig), expected);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Options, FamilyBLayout,
    ::testing::Values(
        LayoutCase{"regionOnlyPackage", 0x04, 0x40000, 0x8000, 0, 8, 0, 0, false, 0},
        LayoutCase{"regionOnlyWhateverTheOptions", 0x02, 0x40000, 0x8000, 0, 8, 0, 0, false, 0},
        LayoutCase{"regionStepThenMainImage", 0x04, 0x1F0000, 0x8000, 0, 8, 52, 0, true, 0x00},
        LayoutCase{"mainImageFromUploadStart", 0x04, 0x1F0000, 0x8000, 0x0200, 8, 52, 0, true,
                   0x00},
        LayoutCase{"bit0AsksForTheRegionStepToo", 0x01, 0x1F0000, 0x8000, 0, 8, 52, 0, true, 0x01},
        LayoutCase{"bit1GivesNoRegionStep", 0x02, 0x1F0000, 0x8000, 0, 0, 52, 0, true, 0x02},
        LayoutCase{"bit3AloneIsClearedFromTheOption", 0x08, 0x1F0000, 0x8000, 0, 0, 52, 0, true,
                   0x00},
        LayoutCase{"mainImageLengthIsFixed", 0x02, 0x10000, 0x8000, 0, 0, 52, 0, true, 0x02},
        // 1A0000h = 59 x 7000h + 3000h; the region's 40000h = 9 x 7000h + 1000h.
        LayoutCase{"shortLastBlock", 0x04, 0x1F0000, 0x7000, 0, 9, 59, 0x3000, true, 0x00}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(FamilyB, RegionOnlyPackageChangesTheRunForItsLaterDrives) {
  PackageSpec setup = vendorPackage("FJX-963");
  setup.uploadLength = 0x40000;
  setup.flashOptions = 0x02;
  RunRig rig(scenarioWith({vendorDrive(0), vendorDrive(1)}), setup);
  updateAnsweringNoToRestart(rig);

  std::vector<std::string> oneDrive = blocks(imageArea(rig), kRegionStart, 0, 0x8000, 8);
  oneDrive.push_back(program(0x0C));
  std::vector<std::string> expected = oneDrive;
  append(expected, oneDrive);
  EXPECT_EQ(uploadTrail(rig), expected);
  EXPECT_EQ(rig.drive(0).programmings(), 1);
  EXPECT_EQ(rig.drive(1).programmings(), 1);
  EXPECT_TRUE(rig.run.update.regionOnly);
  EXPECT_EQ(rig.run.package.flashOptions(), 0x0C);
  // The package's values stay as the package gives them; the sequence counts for itself.
  EXPECT_EQ(rig.found().package.values.uploadLength, 0x40000u);
}

TEST(FamilyB, LaterDriveGetsTheSameUploadAfterTheLengthWasUsedUp) {
  RunRig rig(scenarioWith({vendorDrive(0), vendorDrive(1)}), vendorPackage("GJX-963"));
  updateAnsweringNoToRestart(rig);

  const auto image = imageArea(rig);
  std::vector<std::string> oneDrive = blocks(image, kRegionStart, 0, 0x8000, 8);
  oneDrive.push_back(program(0x0C));
  append(oneDrive, blocks(image, 0, 0, 0x8000, 52));
  oneDrive.push_back(program(0x00));
  std::vector<std::string> expected = oneDrive;
  append(expected, oneDrive);
  EXPECT_EQ(uploadTrail(rig), expected);
  EXPECT_EQ(rig.found().package.values.uploadLength, vendorPackage("GJX-963").uploadLength);
  EXPECT_FALSE(rig.run.update.regionOnly);
}

// PROGRAM FLASH puts the drive's link in the long wait and the upload leaves it there: the main
// image after the region step goes out the long way, each block with "Update..." and "Reload",
// and the completion ends the long wait afterwards.
TEST(FamilyB, MainImageAfterTheRegionStepRunsAsLongOperations) {
  RunRig rig(scenarioWith({vendorDrive()}), vendorPackage("VJX-965"));
  rig.expectAdministratorQuestion();
  rig.identify();
  rig.window.clearCalls();

  DriveLink drive = rig.run.update.link(0);
  EXPECT_EQ(update::uploadFamilyB(rig.run.update, rig.found().package, drive), update::Step::done);
  EXPECT_TRUE(drive.longWait);
  const auto status = rig.window.callsOf("setStatusText");
  // The region's PROGRAM FLASH, the 52 main blocks and the main PROGRAM FLASH.
  EXPECT_EQ(std::count(status.begin(), status.end(), "Update..."), 54);
  EXPECT_EQ(std::count(status.begin(), status.end(), "Reload"), 54);
  // The region's blocks went before any programming, the short way.
  ASSERT_GE(status.size(), 2u);
  EXPECT_EQ(status[0], "Upload...");
  EXPECT_EQ(status[1], "Update...");
  EXPECT_EQ(
      std::count(rig.window.calls().begin(), rig.window.calls().end(), "setProgressEnabled(false)"),
      54);
}

}  // namespace
}  // namespace romlift::test
