// Identification: boot mode, compatibility, the update check with the triples of drive and
// package, the write of information block 7, version values, and compressed-package lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>

#include "drive/commands.h"
#include "package/layout.h"
#include "run_rig.h"
#include "update/judge.h"

namespace romlift::test {
namespace {

// Copies the drive numbers that identification queued, in queue order, into a vector so tests can
// compare them with a braced list such as {0, 1}.
std::vector<int> queue(RunRig& rig) {
  const auto drives = rig.found().queue.drives();
  return std::vector<int>(drives.begin(), drives.end());
}

// One row of the boot-mode table: the package model, the INQUIRY vendor, product and revision
// given to drive 0, and whether drive 0 must be seen in boot mode.
struct BootCase {
  std::string model;
  std::string vendor;
  std::string product;
  std::string revision;
  bool bootMode;
};

class BootMode : public ::testing::TestWithParam<BootCase> {};

// Boot mode counts for a drive that otherwise identifies as one of the package: the maker's
// vendor, and the package's model where the product names one. Another maker's drive, or one
// that names another model, gets nothing for its marker.
TEST_P(BootMode, IsSeenInTheRevisionOrForSafeModeModelsInTheProductName) {
  PackageSpec setup;
  setup.model = GetParam().model;
  // Drive 0 takes the row's revision, vendor and product, while drive 1 stays plain, so every row
  // also checks that boot mode does not spread to the drive beside it.
  nlohmann::json drive = plainDrive(0, GetParam().revision);
  drive["vendor"] = GetParam().vendor;
  drive["product"] = GetParam().product;
  RunRig rig(scenarioWith({drive, plainDrive(1)}), setup);
  // The administrator's question is expected only in the boot-mode rows; in the other rows the
  // queue ends up empty, as checked below.
  if (GetParam().bootMode) rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_EQ(rig.run.update.driveFacts[0].bootMode, GetParam().bootMode);
  EXPECT_FALSE(rig.run.update.driveFacts[1].bootMode);
  if (!GetParam().bootMode) {
    EXPECT_TRUE(queue(rig).empty());
    // Without a boot-mode drive, no block 7 write (F30F01) reaches any drive either.
    EXPECT_TRUE(rig.cdbsStartingWith("F30F01").empty());
  }
  // The remaining checks hold only for the rows where drive 0 is in boot mode.
  if (!GetParam().bootMode) return;
  // No drive here answers the vendor family, so the window falls back to the boot-mode drive; in
  // the next test a drive that answers takes the selection instead.
  EXPECT_EQ(rig.window.driveSelection, 0);
  // The drive in boot mode is queued untested; the plain drive beside it is judged as usual,
  // and it does not answer the vendor family.
  EXPECT_EQ(queue(rig), (std::vector<int>{0}));
  for (const auto& line : rig.execs()) {
    const std::string cdb = line["cdb"];
    // Only commands sent to drive 0 are checked, since drive 1 is still asked as usual and may
    // receive F30E02 or F30F02.
    if (line["target"] != 0) continue;
    EXPECT_FALSE(cdb.starts_with("F30E02") || cdb.starts_with("F30F02")) << cdb;
  }
}

// The first three rows count: the maker's KTV drive with BOOT in the revision, whether the product
// names JJX-573 or no model at all, and for ZJX-963 the SAFE marker in the product with a plain
// revision. The rest do not count: ZJX-963 with BOOT in the revision, SAFE for JJX-573, a
// lower-case boot, another vendor, and a product naming JJX-575.
INSTANTIATE_TEST_SUITE_P(
    Markers, BootMode,
    ::testing::Values(BootCase{"JJX-573", "KTV", "DVDRW JJX-573", "BOOT", true},
                      BootCase{"JJX-573", "KTV", "DVDRW", "BOOT", true},
                      BootCase{"ZJX-963", "KTV", "DVD SAFE", "1.00", true},
                      BootCase{"ZJX-963", "KTV", "DVDRW ZJX-963", "BOOT", false},
                      BootCase{"JJX-573", "KTV", "DVD SAFE", "1.00", false},
                      BootCase{"JJX-573", "KTV", "DVDRW JJX-573", "boot", false},
                      BootCase{"JJX-573", "ACME", "DVD-ROM XY", "BOOT", false},
                      BootCase{"JJX-573", "ACME", "DVDRW JJX-573", "BOOT", false},
                      BootCase{"JJX-573", "KTV", "DVDRW JJX-575", "BOOT", false},
                      BootCase{"ZJX-963", "ACME", "DVD SAFE", "1.00", false}));

TEST(BootMode, GivesWayToADriveThatAnswersTheVendorFamily) {
  // Drive 0 is in boot mode and drive 1 answers the vendor family, so both are queued and the
  // window moves to drive 1 while drive 0 keeps its boot-mode fact.
  RunRig rig(scenarioWith({bootDrive(0), jjx573Drive(1)}));
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_TRUE(rig.run.update.driveFacts[0].bootMode);
  EXPECT_EQ(rig.window.driveSelection, 1);
  EXPECT_EQ(queue(rig), (std::vector<int>{0, 1}));
}

TEST(BootMode, IsNotReadFromWhatAnotherDriveLeftWhenInquiryFails) {
  nlohmann::json silent = plainDrive(1);
  // Drive 1's first INQUIRY (cdb 12h) fails, so it has no answer of its own to be judged by.
  silent["faults"] = {{{"cdb", "12"}, {"nth", 1}}};
  RunRig rig(scenarioWith({bootDrive(0), silent}));
  rig.expectAdministratorQuestion();
  rig.identify();
  // The selection stays on drive 0, which shows that drive 1 was not taken for a boot-mode drive
  // on the strength of the answer drive 0 left behind.
  EXPECT_EQ(rig.window.driveSelection, 0);
}

TEST(Compatibility, OffersTheLaterOfTwoCompatibleDrivesAndQueuesBoth) {
  // Two drives of the package's model both go into the queue, and the window offers the one with
  // the higher number.
  RunRig rig(scenarioWith({jjx573Drive(0), jjx573Drive(1)}));
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_EQ(rig.window.driveSelection, 1);
  EXPECT_EQ(queue(rig), (std::vector<int>{0, 1}));
}

TEST(Block7, ReceivesThePackageTripleWhenTheDriveHasNoVendorTriple) {
  nlohmann::json drive = jjx573Drive();
  // With this block 7 content the drive counts as having no vendor triple, so the package's triple
  // is written to it.
  drive["block7Triple"] = "000000000000";
  RunRig rig(scenarioWith({drive}));
  rig.expectAdministratorQuestion();
  rig.identify();
  const auto cdbs = rig.cdbs();
  ASSERT_GE(cdbs.size(), 2u);
  // The last two commands read block 7 with F30F02 and then write it back with F30F01; the write
  // goes out with 128 bytes.
  EXPECT_EQ(cdbs[cdbs.size() - 2], "F30F02000000070080000000");
  EXPECT_EQ(cdbs.back(), "F30F01000000070080000000");
  EXPECT_EQ(rig.execs().back()["dir"], "out");
  EXPECT_EQ(rig.execs().back()["len"], 128);
  // After the write, the simulated drive's block 7 holds the package's triple.
  EXPECT_EQ(block7Triple(rig, 0), "12ED34CB56A9");
  EXPECT_EQ(queue(rig), (std::vector<int>{0}));
  EXPECT_FALSE(rig.found().package.idValid);
}

TEST(Block7, IsNotWrittenBackWhenItCouldNotBeRead) {
  nlohmann::json drive = jjx573Drive();
  drive["block7Triple"] = "000000000000";
  // The block 7 read (F30F02) fails with sense key 5, and without its content no write back may
  // follow.
  drive["faults"] = {{{"cdb", "F30F02"}, {"nth", 1}, {"count", -1}, {"senseKey", 5}}};
  RunRig rig(scenarioWith({drive}));
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_TRUE(rig.cdbsStartingWith("F30F01").empty());
}

TEST(Block7, IsLeftAloneWhenThePackageTripleIsNotValid) {
  PackageSpec setup;
  // This id block differs from the triple written in the test above only in its last byte, which
  // makes the package's triple not valid; the drive is still queued, but nothing is written.
  setup.idBlock = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xAA};
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_TRUE(rig.cdbsStartingWith("F30F01").empty());
  EXPECT_EQ(queue(rig), (std::vector<int>{0}));
}

// One row per package id block, with whether the drive is then queued and whether the package's id
// counts as valid.
struct TripleCase {
  package::IdTriple idBlock;
  bool queued;
  bool packageIdValid;
};

class Jjx573Triple : public ::testing::TestWithParam<TripleCase> {};

// A drive that carries its triple in VENDOR INQUIRY only: 12h 34h 57h.
nlohmann::json driveWithVendorTriple() {
  nlohmann::json drive = jjx573Drive();
  drive["vendorQuery"] = false;
  drive["inquiry36"] = "000000000000";
  drive["vendorTriple"] = "12ED34CB57A8";
  return drive;
}

TEST_P(Jjx573Triple, MustNotBeLowerThanTheDrivesInAnyPlace) {
  PackageSpec setup;
  setup.idBlock = GetParam().idBlock;
  RunRig rig(scenarioWith({driveWithVendorTriple()}), setup);
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_TRUE(rig.found().vendorIdAvailable);
  // The drive's triple 12h 34h 57h, taken from the vendor answer, becomes the drive id of the
  // package lookup.
  EXPECT_EQ(rig.found().package.lookup.driveId, (package::DriveId{0x12, 0x34, 0x57}));
  EXPECT_EQ(rig.found().queue.size(), GetParam().queued ? 1u : 0u);
  EXPECT_EQ(rig.found().package.idValid, GetParam().packageIdValid);
  // Block 7 is written in none of these rows, whatever the outcome.
  EXPECT_TRUE(rig.cdbsStartingWith("F30F01").empty());
}

// Compared place by place with the drive's 12h 34h 57h, the first row's 56h and the second row's
// 11h fall below it, so neither drive is queued, while an equal or higher triple is queued. The
// last row is queued even though its id does not count as valid.
INSTANTIATE_TEST_SUITE_P(
    IdBlocks, Jjx573Triple,
    ::testing::Values(TripleCase{{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}, false, false},
                      TripleCase{{0x11, 0xEE, 0x34, 0xCB, 0x57, 0xA8}, false, false},
                      TripleCase{{0x12, 0xED, 0x34, 0xCB, 0x57, 0xA8}, true, true},
                      TripleCase{{0x13, 0xEC, 0x35, 0xCA, 0x58, 0xA7}, true, true},
                      TripleCase{{0x12, 0xED, 0x34, 0xCB, 0x57, 0x00}, true, false}));

// For JJX-575 the drive's vendor triple is not compared with the package's, so the drive is queued
// and the package id counts as valid.
TEST(Jjx573Triple, IsNotComparedForOtherModels) {
  PackageSpec setup;
  setup.model = "JJX-575";
  RunRig rig(scenarioWith({driveWithVendorTriple()}), setup);
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_EQ(rig.found().queue.size(), 1u);
  EXPECT_TRUE(rig.found().package.idValid);
}

// The package model and version string, the value identification derives from the version, and the
// two version characters that packageFactsOf reports.
struct VersionValueCase {
  std::string model;
  std::string version;
  std::optional<std::uint16_t> value;
  char char0;
  char char1;
};

class PackageVersion : public ::testing::TestWithParam<VersionValueCase> {};

TEST_P(PackageVersion, ComesFromTheVersionCharacters) {
  PackageSpec setup;
  setup.model = GetParam().model;
  setup.version = GetParam().version;
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  rig.expectAdministratorQuestion();
  rig.identify();
  ASSERT_EQ(rig.found().queue.size(), 1u);
  // Three-digit models take the first, third and fourth characters, so JJX-573 "1.02" gives 102,
  // while ZJX-962 takes only the last two, giving 2.
  EXPECT_EQ(rig.run.update.driveFacts[0].packageVersionValue, GetParam().value);
  const update::PackageFacts facts = update::packageFactsOf(rig.run.package);
  EXPECT_EQ(facts.versionChar0, GetParam().char0);
  EXPECT_EQ(facts.versionChar1, GetParam().char1);
}

// "1b07" gives 107 and reports its second character as 'B', and "1.  " has blanks where digits are
// needed, so it yields no value.
INSTANTIATE_TEST_SUITE_P(Values, PackageVersion,
                         ::testing::Values(VersionValueCase{"JJX-573", "1.02", 102, '1', '.'},
                                           VersionValueCase{"ZJX-962", "1.02", 2, '1', '.'},
                                           VersionValueCase{"JJQ-365", "3.00", 300, '3', '.'},
                                           VersionValueCase{"JJQ-365", "1b07", 107, '1', 'B'},
                                           VersionValueCase{"JJQ-365", "1.  ", std::nullopt, '1',
                                                            '.'}));

TEST(FamilyCharacter, SkipsADriveOfAnotherFamilyOrOneThatCannotBeAsked) {
  PackageSpec setup;
  setup.model = "ZJX-962";
  nlohmann::json other = jjx573Drive(1);
  // Drive 1 reports a family character other than the package's.
  other["familyChar"] = "2";
  nlohmann::json silent = jjx573Drive(2);
  silent["faults"] = {{{"cdb", "12"}, {"nth", 2}}};  // the update check's INQUIRY
  // Of the three drives, only drive 0 is of the package's family and also answers the update
  // check, so it alone is queued.
  RunRig rig(scenarioWith({jjx573Drive(0), other, silent}), setup);
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_EQ(queue(rig), (std::vector<int>{0}));
}

// The upload start, length and block size written into the package, and the refusal text shown for
// them.
struct RefusalCase {
  std::uint16_t start;
  std::uint32_t length;
  std::uint16_t blockSize;
  std::string text;
};

class UnusablePackage : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(UnusablePackage, IsRefusedBeforeAnyDriveIsAddressed) {
  PackageSpec setup;
  setup.model = "JJQ-365";
  setup.uploadStart = GetParam().start;
  setup.uploadLength = GetParam().length;
  setup.uploadBlockSize = GetParam().blockSize;
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  // The refusal appears as a message box that names the fault and asks the user to contact the
  // vendor, with only an OK button.
  rig.window.expectMessageBox(GetParam().text + "\nPlease contact your vendor!", "Romlift",
                              kMbOk | kMbIconInformation);
  rig.identify();
  // An empty trace means no command reached any drive, and the run asks to quit yet still ends
  // with exit code 0.
  EXPECT_TRUE(rig.system.simulator().traceLines().empty());
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
}

// The rows give a block size of 0, a length of 7FFFh (below one 8000h block), and a start of FFFFh
// whose upload runs past the image area.
INSTANTIATE_TEST_SUITE_P(
    Uploads, UnusablePackage,
    ::testing::Values(
        RefusalCase{0, 0x1F0000, 0,
                    "The firmware package cannot be used: its upload block size is 0."},
        RefusalCase{0, 0x7FFF, 0x8000,
                    "The firmware package cannot be used: its upload holds no whole block."},
        RefusalCase{0xFFFF, 0x1F8000, 0x8000,
                    "The firmware package cannot be used: its upload reaches past the image "
                    "area."}));

// Image areas that would wipe the drive: a compressed package for a family that sends the area
// as it stands (the drive would be flashed with the container), or an area without firmware.
struct ImageAreaCase {
  const char* name;
  const char* model;
  // Rewrites the package's image area in place before identification runs.
  std::function<void(std::span<std::uint8_t>)> shape;
  std::string text;
};

// Prints only the case name, so a failing case shows its name rather than the raw bytes of its
// std::function.
void PrintTo(const ImageAreaCase& c, std::ostream* os) {
  *os << c.name;
}

class UnusableImageArea : public ::testing::TestWithParam<ImageAreaCase> {};

TEST_P(UnusableImageArea, IsRefusedBeforeAnyDriveIsAddressed) {
  PackageSpec setup;
  setup.model = GetParam().model;
  RunRig rig(scenarioWith({jjx573Drive()}), setup);
  // The image area, the first kImageAreaSize bytes of the package, is reshaped after the rig is
  // built and before identify checks the package.
  GetParam().shape(std::span(rig.packageBytes).first(package::kImageAreaSize));
  rig.window.expectMessageBox(GetParam().text + "\nPlease contact your vendor!", "Romlift",
                              kMbOk | kMbIconInformation);
  rig.identify();
  EXPECT_TRUE(rig.system.simulator().traceLines().empty());
  EXPECT_TRUE(rig.window.quitRequested);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
}

void tagAsCompressed(std::span<std::uint8_t> area) {
  // Putting the package tag at the start of the image area makes the area look like a compressed
  // package.
  std::copy(package::kPackageTag.begin(), package::kPackageTag.end(), area.begin());
}

constexpr const char* kCompressedText =
    "The firmware package cannot be used: its model takes the firmware image as it stands, not a "
    "compressed package.";
constexpr const char* kBlankText =
    "The firmware package cannot be used: its image holds no firmware.";

// Three families refuse the tagged area, and an area filled entirely with FFh or with 00h is
// refused as holding no firmware; the last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Images, UnusableImageArea,
    ::testing::Values(
        ImageAreaCase{"CompressedForFamilyC", "ZJX-96C", tagAsCompressed, kCompressedText},
        ImageAreaCase{"CompressedForFamilyD", "JJX-573", tagAsCompressed, kCompressedText},
        ImageAreaCase{"CompressedForFamilyE", "JJQ-365", tagAsCompressed, kCompressedText},
        ImageAreaCase{"AllFFh", "JJX-573",
                      [](std::span<std::uint8_t> area) { std::ranges::fill(area, 0xFF); },
                      kBlankText},
        ImageAreaCase{"All00h", "ZJX-962",
                      [](std::span<std::uint8_t> area) { std::ranges::fill(area, 0x00); },
                      kBlankText}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace romlift::test
