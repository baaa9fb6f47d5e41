// The switches are whole arguments compared without regard to case.
#include <gtest/gtest.h>

#include "app/switches.h"

namespace romlift::test {
namespace {

// The expected hide flag is checked against both hideMainWindow and unattended, since every switch
// in this table sets the two together.
struct SwitchCase {
  std::vector<std::string> args;
  bool hide;
  bool outfile;
  bool noRestart;
};

class Switches : public ::testing::TestWithParam<SwitchCase> {};

// The second argument, the package's unattended default, is false here, so unattended can only
// come from a switch.
TEST_P(Switches, AreWholeArgumentsOfAnyCase) {
  const app::Switches switches = app::readSwitches(GetParam().args, false);
  EXPECT_EQ(switches.hideMainWindow, GetParam().hide);
  EXPECT_EQ(switches.unattended, GetParam().hide);
  EXPECT_EQ(switches.reportToOutfile, GetParam().outfile);
  EXPECT_EQ(switches.noRestart, GetParam().noRestart);
}

// Only a whole argument matches: "/au1", "-au", "au", "/lfo=x" and "/norestart/" set nothing,
// while "/au", "/s" and "/sm" in any case set both flags. A lone "/au" with nothing before it is
// still read as the switch, and the last row shows three switches combining.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Switches,
    ::testing::Values(SwitchCase{{"romlift"}, false, false, false},
                      SwitchCase{{"romlift", "/au"}, true, false, false},
                      SwitchCase{{"romlift", "/AU"}, true, false, false},
                      SwitchCase{{"romlift", "/Au"}, true, false, false},
                      SwitchCase{{"romlift", "/S"}, true, false, false},
                      SwitchCase{{"romlift", "/sM"}, true, false, false},
                      SwitchCase{{"romlift", "/au1"}, false, false, false},
                      SwitchCase{{"romlift", "-au"}, false, false, false},
                      SwitchCase{{"romlift", "au"}, false, false, false},
                      SwitchCase{{"romlift", "/LFO"}, false, true, false},
                      SwitchCase{{"romlift", "/lfo=x"}, false, false, false},
                      SwitchCase{{"romlift", "/NoRestart"}, false, false, true},
                      SwitchCase{{"romlift", "/norestart/"}, false, false, false},
                      SwitchCase{{"/au"}, true, false, false},
                      SwitchCase{{"romlift", "/lfo", "/s", "/norestart"}, true, true, true}));

// Anything that is no switch is named, so the run can be refused before a drive is touched; the
// program path never is.
TEST(Switches, NameTheFirstArgumentThatIsNoSwitch) {
  // Each list with the first argument that is no switch, or none: the program path, "/REPORT=",
  // "/trace=" and "/AspiOnly" are accepted; with "/au1" and "x" both unknown only the first is
  // named, and a value switch with nothing after "=" counts as unknown.
  const std::pair<std::vector<std::string>, std::optional<std::string>> cases[] = {
      {{"C:\\romlift.exe", "/s", "/REPORT=r.json", "/trace=t", "/AspiOnly"}, std::nullopt},
      {{"romlift", "/chek", "/s"}, "/chek"},
      {{"romlift", "/s", "/au1", "x"}, "/au1"},
      {{"romlift", "/report="}, "/report="},
      {{"romlift", "/lfo=x"}, "/lfo=x"},
      {{"romlift", "--check"}, "--check"},
  };
  // The last argument is printed to tell the failing row apart.
  for (const auto& [args, unknown] : cases) {
    EXPECT_EQ(app::readSwitches(args, false).unknown, unknown) << args.back();
  }
  // "/?" asks for help; the switch name in "/Report=" is matched in any case, but its value keeps
  // the case it was given.
  EXPECT_TRUE(app::readSwitches({"romlift", "/?"}, false).help);
  EXPECT_EQ(app::readSwitches({"romlift", "/Report=A.json"}, false).reportPath, "A.json");
}

// "/drive=" names one drive, once; "/onbattery" lets an update start on a low battery.
TEST(Switches, TakeOneChosenDriveAndTheBatterySwitch) {
  // The value after "/drive=" is kept verbatim, backslashes included. A second "/drive=" is
  // reported in repeated as the later argument, and an empty one counts as unknown.
  const app::Switches switches =
      app::readSwitches({"romlift", "/Drive=\\\\.\\CdRom1", "/ONBATTERY"}, false);
  EXPECT_EQ(switches.drive, "\\\\.\\CdRom1");
  EXPECT_TRUE(switches.onBattery);
  EXPECT_FALSE(switches.unknown);
  EXPECT_FALSE(app::readSwitches({"romlift"}, false).drive);
  EXPECT_FALSE(app::readSwitches({"romlift"}, false).onBattery);
  EXPECT_EQ(app::readSwitches({"romlift", "/drive=D:", "/drive=E:"}, false).repeated, "/drive=E:");
  EXPECT_EQ(app::readSwitches({"romlift", "/drive="}, false).unknown, "/drive=");
}

// A package default of true makes the run unattended with no switch, yet the window is not hidden:
// hiding comes only from a switch.
TEST(Switches, UnattendedStartsFromThePackageDefault) {
  EXPECT_TRUE(app::readSwitches({"romlift"}, true).unattended);
  EXPECT_FALSE(app::readSwitches({"romlift"}, true).hideMainWindow);
}

}  // namespace
}  // namespace romlift::test
