// The Windows program's names of its drives: the built-in layer's device path and the drive
// letters that stand for that device beside the ASPI address, the ASPI address alone for a drive
// the built-in layer does not carry; and "/drive=" matched against them.
#include <gtest/gtest.h>

#include "app/drive_choice.h"
#include "app/windows_drive_names.h"

namespace romlift::test {
namespace {

// Three drives discovery found: two carried by the built-in layer, one it does not carry. The
// namespace holds a disk's letter, a letter of a device whose number only starts like another's,
// a name that is no letter, and a letter for a device no drive is.
std::vector<app::ChoosableDrive> named() {
  return app::windowsDriveNames({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
                                {{"\\\\.\\CdRom0", {0, 0, 0}}, {"\\\\.\\CdRom1", {0, 1, 0}}},
                                {{"C:", "\\Device\\HarddiskVolume1"},
                                 {"D:", "\\Device\\CdRom1"},
                                 {"e:", "\\device\\cdrom0"},
                                 {"F:", "\\Device\\CdRom10"},
                                 {"CdRom0", "\\Device\\CdRom0"},
                                 {"G:", "\\Device\\CdRom7"},
                                 {"H:", ""}});
}

TEST(WindowsDriveNames, ThePathTheLettersOfItsDeviceAndTheAspiAddress) {
  const std::vector<app::ChoosableDrive> drives = named();
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].names, (std::vector<std::string>{"\\\\.\\CdRom0", "e:", "e:\\", "0:0"}));
  EXPECT_EQ(drives[1].names, (std::vector<std::string>{"\\\\.\\CdRom1", "D:", "D:\\", "0:1"}));
  EXPECT_EQ(drives[2].names, std::vector<std::string>{"1:0"});
  EXPECT_EQ(drives[2].address.hostAdapter, 1);
}

TEST(WindowsDriveNames, AnAspiLibraryGivesTheAddressAlone) {
  const std::vector<app::ChoosableDrive> drives =
      app::windowsDriveNames({{0, 1, 0}}, {}, {{"D:", "\\Device\\CdRom0"}});
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].names, std::vector<std::string>{"0:1"});
}

struct WindowsChoice {
  std::string name;
  std::optional<std::uint8_t> target;  // none: refused
};

class WindowsDriveChoice : public ::testing::TestWithParam<WindowsChoice> {};

TEST_P(WindowsDriveChoice, TakesEveryNameOfADriveInAnyCase) {
  const app::DriveChoice choice = app::chooseDrive(GetParam().name, named(), {});
  if (GetParam().target) {
    ASSERT_TRUE(choice.address) << choice.problem;
    EXPECT_EQ(choice.address->target, *GetParam().target);
  } else {
    EXPECT_FALSE(choice.address);
    EXPECT_EQ(choice.problem, "no CD/DVD drive is called " + GetParam().name +
                                  " (the drives found: \\\\.\\CdRom0, \\\\.\\CdRom1, 1:0)");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsDriveChoice,
    ::testing::Values(WindowsChoice{"\\\\.\\CdRom1", 1}, WindowsChoice{"\\\\.\\CDROM0", 0},
                      WindowsChoice{"d:", 1}, WindowsChoice{"D:\\", 1}, WindowsChoice{"E:", 0},
                      WindowsChoice{"0:1", 1}, WindowsChoice{"1:0", 0},
                      WindowsChoice{"F:", std::nullopt}, WindowsChoice{"C:", std::nullopt},
                      WindowsChoice{"\\\\.\\CdRom10", std::nullopt},
                      WindowsChoice{"D:\\\\", std::nullopt}, WindowsChoice{"CdRom1", std::nullopt},
                      WindowsChoice{"\\\\.\\D:", std::nullopt}));

}  // namespace
}  // namespace romlift::test
