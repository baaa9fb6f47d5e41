// Identification on a compressed package: a drive's entry is the one whose identification
// values its information block 7 holds, and the entry's name gives the package's version for it.
#include <gtest/gtest.h>

#include "drive/commands.h"
#include "sim/scenario.h"
#include "vendor_rig.h"

namespace romlift::test {
namespace {

// Two small entries that expand whole: for drive triple 11h 22h 33h (revision 05) and for
// 12h 34h 56h (revision 17).
void putTwoSmallEntries(RunRig& rig) {
  const std::vector<std::uint8_t> image(4096, 0x5A);
  putCompressedPackage(rig.packageBytes,
                       {{{0x11, 0xEE, 0x22, 0xDD, 0x33, 0xCC}, "A:\\FW\\JJ05.BIN", image},
                        {{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}, "B:\\KK17.BIN", image}});
}

struct LookupCase {
  std::string block7Triple;
  bool queued;
  std::uint16_t value;
};

class CompressedLookup : public ::testing::TestWithParam<LookupCase> {};

// A drive without an entry is left out like any drive that does not fit: the window shows, and
// Update says why nothing is done (the run used to end silently before the window showed).
TEST_P(CompressedLookup, FindsTheEntryOfTheDrivesTripleOrLeavesTheDriveOut) {
  nlohmann::json drive = jjx573Drive();
  drive["block7Triple"] = GetParam().block7Triple;
  RunRig rig(scenarioWith({drive}), vendorPackage("ZJX-962"));  // family A expands it
  putTwoSmallEntries(rig);
  rig.expectAdministratorQuestion();
  rig.identify();
  EXPECT_EQ(rig.found().package.form, package::PackageForm::compressed);
  EXPECT_EQ(rig.found().queue.size(), GetParam().queued ? 1u : 0u);
  EXPECT_FALSE(rig.run.shell.runEnded());
  if (!GetParam().queued) {
    EXPECT_EQ(rig.run.update.driveFacts[0].notQueued, update::NotQueued::noPackageEntry);
    EXPECT_TRUE(rig.window.formCreated);
    rig.window.expectMessageBox("The device does not match with this FW !!! ", std::nullopt, kMbOk);
    rig.window.userClicksUpdate();
    EXPECT_TRUE(rig.run.shell.runEnded());
    return;
  }
  EXPECT_EQ(rig.run.update.driveFacts[0].packageVersionValue, GetParam().value);
  // Without a vendor triple the matching entry's triple goes to block 7, as it was.
  EXPECT_EQ(block7Triple(rig, 0), GetParam().block7Triple);
}

INSTANTIATE_TEST_SUITE_P(Entries, CompressedLookup,
                         ::testing::Values(LookupCase{"11EE22DD33CC", true, 5},
                                           LookupCase{"12ED34CB56A9", true, 17},
                                           LookupCase{"13EC35CA57A8", false, 0}));

}  // namespace
}  // namespace romlift::test
