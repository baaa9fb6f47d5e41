// Families A and B on a compressed package: the drive's entry is chosen by the identification
// values of its information block 7, expanded, and checked by its 16-bit sum before a single
// block goes out. Also the packages whose upload cannot be sent as it stands.
#include <gtest/gtest.h>

#include "synth/firmware_image.h"
#include "update/upload_sequence.h"
#include "vendor_rig.h"

namespace romlift::test {
namespace {

constexpr const char* kNoMatchText = "The device does not match with this FW !!! ";
constexpr package::IdTriple kFirstId = {0x21, 0xDE, 0x43, 0xBC, 0x65, 0x9A};
constexpr package::IdTriple kSecondId = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9};  // the drive's

// decodedImage after expanding `image` into a fresh decoder.
std::vector<std::uint8_t> decoded(const std::vector<std::uint8_t>& image) {
  std::vector<std::uint8_t> all(package::kImageAreaSize, 0);
  std::copy(image.begin(), image.end(), all.begin());
  return all;
}

struct Entries {
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
};

// Two firmware-like entries that reach into family B's second region; built once, as the
// encoder takes its time over 2 MiB.
const Entries& twoEntries() {
  static const Entries entries{balancedImage(synth::firmwareImage(0x1E0000, 31)),
                               balancedImage(synth::firmwareImage(0x1E0000, 32))};
  return entries;
}

void putTwoEntries(RunRig& rig) {
  putCompressedPackage(rig.packageBytes, {{kFirstId, "\\FW\\ZJ05.BIN", twoEntries().first},
                                          {kSecondId, "\\FW\\ZJ06.BIN", twoEntries().second}});
}

TEST(CompressedPackage, FamilyASendsTheExpandedEntryOfTheDrive) {
  RunRig rig(scenarioWith({vendorDrive()}), vendorPackage("ZJX-962"));
  putTwoEntries(rig);
  updateAnsweringNoToRestart(rig);

  const auto image = decoded(twoEntries().second);
  std::vector<std::string> expected = blocks(image, 0, 0, 0x8000, 62);
  expected.push_back(program(0x04));
  EXPECT_EQ(uploadTrail(rig), expected);
  // The entry was chosen by information block 7, read right before the upload.
  const auto cdbs = rig.cdbs();
  const auto firstBlock = std::find_if(cdbs.begin(), cdbs.end(),
                                       [](const auto& cdb) { return cdb.starts_with("F30F82"); });
  ASSERT_NE(firstBlock, cdbs.begin());
  EXPECT_EQ(*(firstBlock - 1), "F30F02000000070080000000");
}

TEST(CompressedPackage, FamilyBTakesBothRegionsFromTheExpandedEntry) {
  RunRig rig(scenarioWith({vendorDrive(0, {{"block7Triple", "21DE43BC659A"}})}),
             vendorPackage("ZJX-960"));
  putTwoEntries(rig);
  updateAnsweringNoToRestart(rig);

  const auto image = decoded(twoEntries().first);
  std::vector<std::string> expected = blocks(image, 0x1A0000, 0, 0x8000, 8);
  expected.push_back(program(0x0C));
  append(expected, blocks(image, 0, 0, 0x8000, 52));
  expected.push_back(program(0x00));
  EXPECT_EQ(uploadTrail(rig), expected);
}

// Drives are updated from the last queued: drive 1 receives the long first entry, then
// drive 0 the shorter second one. Past its end drive 0 gets what a run of its own would send,
// never the tail of drive 1's entry.
TEST(CompressedPackage, ShortEntryCarriesNothingOfTheEntryBeforeIt) {
  const std::vector<std::uint8_t> shortImage = balancedImage(synth::firmwareImage(0x1A0000, 33));
  RunRig rig(scenarioWith({vendorDrive(0), vendorDrive(1, {{"block7Triple", "21DE43BC659A"}})}),
             vendorPackage("ZJX-962"));
  putCompressedPackage(rig.packageBytes, {{kFirstId, "\\FW\\ZJ05.BIN", twoEntries().first},
                                          {kSecondId, "\\FW\\ZJ06.BIN", shortImage}});
  updateAnsweringNoToRestart(rig);

  std::vector<std::string> expected = blocks(decoded(twoEntries().first), 0, 0, 0x8000, 62);
  expected.push_back(program(0x04));
  append(expected, blocks(decoded(shortImage), 0, 0, 0x8000, 62));
  expected.push_back(program(0x04));
  EXPECT_EQ(uploadTrail(rig), expected);
}

struct ChecksumCase {
  const char* name;
  std::vector<std::uint8_t> image;
  bool passes;
};

class Checksum : public ::testing::TestWithParam<ChecksumCase> {};

// The words are added in 32 bits and only the low 16 bits of the sum count.
TEST_P(Checksum, DecidesBeforeAnyBlockGoesOut) {
  RunRig rig(scenarioWith({vendorDrive()}), vendorPackage("ZJX-962"));
  putCompressedPackage(rig.packageBytes, {{kSecondId, "\\FW\\ZJ05.BIN", GetParam().image}});
  rig.expectAdministratorQuestion();
  if (GetParam().passes) {
    rig.expectRestartQuestion(kIdNo);
  } else {
    rig.window.expectMessageBox("Checksum error!", std::nullopt, kMbOk);
  }
  rig.identify();
  rig.window.userClicksUpdate();

  EXPECT_EQ(uploadTrail(rig).size(), GetParam().passes ? 63u : 0u);
  EXPECT_TRUE(rig.run.shell.runEnded());
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sums, Checksum,
    ::testing::Values(ChecksumCase{"sum10000hPasses", {0x80, 0x00, 0x12, 0x34, 0x6D, 0xCC}, true},
                      ChecksumCase{"sum0FFFFhFails", {0x80, 0x00, 0x12, 0x34, 0x6D, 0xCB}, false},
                      // Only the words up to the check word at 19FFFAh count.
                      ChecksumCase{"wordsAfterTheCheckWordDoNotCount",
                                   [] {
                                     std::vector<std::uint8_t> image(0x1A0000, 0);
                                     image[0x19FFFC] = 0x12;
                                     return image;
                                   }(),
                                   true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An entry of zeros passes the 16-bit check, yet holds no firmware: it is refused with nothing
// sent, as is an empty entry.
TEST(CompressedPackage, EntryWithoutFirmwareIsRefusedBeforeAnyBlockGoesOut) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{0x1A0000}}) {
    SCOPED_TRACE(size);
    RunRig rig(scenarioWith({vendorDrive()}), vendorPackage("ZJX-962"));
    putCompressedPackage(rig.packageBytes,
                         {{kSecondId, "\\FW\\ZJ05.BIN", std::vector<std::uint8_t>(size, 0)}});
    rig.expectAdministratorQuestion();
    rig.window.expectMessageBox(
        "The firmware package cannot be used: its image holds no firmware.\nPlease contact your "
        "vendor!",
        "Romlift", kMbOk | kMbIconInformation);
    rig.identify();
    rig.window.userClicksUpdate();

    EXPECT_TRUE(uploadTrail(rig).empty());
    EXPECT_TRUE(rig.run.shell.runEnded());
    EXPECT_EQ(rig.run.shell.exitCode(), 0);
  }
}

struct MismatchCase {
  const char* name;
  nlohmann::json drive;
};

class Mismatch : public ::testing::TestWithParam<MismatchCase> {};

// Nothing is sent when the drive's block 7 names no entry of the package, or when the drive
// does not give its block 7 at all: then the triple still in transferBuffer from the
// identification must not choose the firmware.
TEST_P(Mismatch, StopsBeforeAnythingIsSent) {
  RunRig rig(scenarioWith({GetParam().drive}), vendorPackage("ZJX-962"));
  putCompressedPackage(rig.packageBytes,
                       {{kFirstId, "\\FW\\ZJ05.BIN", balancedImage({1, 2, 3, 4})},
                        {kSecondId, "\\FW\\ZJ06.BIN", balancedImage({5, 6, 7, 8})}});
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox(kNoMatchText, std::nullopt, kMbOk);
  rig.identify();
  rig.window.userClicksUpdate();

  EXPECT_TRUE(uploadTrail(rig).empty());
  EXPECT_TRUE(rig.run.shell.runEnded());
  EXPECT_TRUE(rig.window.closeBox);
  EXPECT_EQ(rig.run.shell.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, Mismatch,
    ::testing::Values(
        // Identified by its VENDOR INQUIRY triple, which entry 2 carries; its block 7 differs.
        MismatchCase{"blockSevenNamesNoEntry", vendorDrive(0, {{"vendorQuery", false},
                                                               {"vendorProbe", false},
                                                               {"inquiry36", "000000000000"},
                                                               {"vendorTriple", "12ED34CB56A9"},
                                                               {"block7Triple", "0AF50BF40CF3"}})},
        MismatchCase{"blockSevenUnreadable", vendorDrive(0, {{"faults", refusal("F30F02", 2)}})}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct UnfitCase {
  const char* name;
  package::Family family;
  std::uint32_t uploadStart;
  std::uint32_t uploadLength;
  std::uint32_t uploadBlockSize;
  const char* text;
};

class UnfitUpload : public ::testing::TestWithParam<UnfitCase> {};

// Start-up refuses such a package; the sequences refuse it too, so their block arithmetic
// never meets a block size of 0 or a range past the image.
TEST_P(UnfitUpload, IsRefusedBeforeAnythingIsSent) {
  const UnfitCase& c = GetParam();
  RunRig rig(scenarioWith({vendorDrive()}), vendorPackage("ZJX-962"));
  rig.expectAdministratorQuestion();
  rig.identify();
  rig.found().package.values.uploadStart = c.uploadStart;
  rig.found().package.values.uploadLength = c.uploadLength;
  rig.found().package.values.uploadBlockSize = c.uploadBlockSize;
  rig.window.expectMessageBox(c.text, "Romlift", kMbOk | kMbIconInformation);
  const std::size_t sent = rig.execs().size();

  DriveLink drive = rig.run.update.link(0);
  EXPECT_EQ(update::uploadSequenceFor(c.family)(rig.run.update, rig.found().package, drive),
            update::Step::stopped);
  EXPECT_EQ(rig.execs().size(), sent);
  EXPECT_TRUE(rig.run.shell.runEnded());
}

constexpr const char* kNoBlockSize =
    "The firmware package cannot be used: its upload block size is 0.\nPlease contact your "
    "vendor!";
constexpr const char* kPastImage =
    "The firmware package cannot be used: its upload reaches past the image area.\nPlease "
    "contact your vendor!";

INSTANTIATE_TEST_SUITE_P(
    FamiliesAToC, UnfitUpload,
    ::testing::Values(
        UnfitCase{"A_noBlockSize", package::Family::A, 0, 0x1F0000, 0, kNoBlockSize},
        UnfitCase{"B_noBlockSize", package::Family::B, 0, 0x1F0000, 0, kNoBlockSize},
        UnfitCase{"C_noBlockSize", package::Family::C, 0, 0x1F0000, 0, kNoBlockSize},
        // 64 blocks from 100h end 100h past the image.
        UnfitCase{"A_pastTheImage", package::Family::A, 0x100, 0x200000, 0x8000, kPastImage},
        UnfitCase{"C_pastTheImage", package::Family::C, 0x100, 0x200000, 0x8000, kPastImage}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace romlift::test
