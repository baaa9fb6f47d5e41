// One chosen drive: the name matched against every name the system gives a drive, and whole
// runs on two simulated drives where the one not chosen gets nothing after discovery and stands
// in the report as not chosen, while a name that matches nothing ends the run before any drive
// is touched.
#include <gtest/gtest.h>

#include <sstream>

#include "app/drive_choice.h"
#include "app/program.h"
#include "programs/console/drive_names.h"
#include "run_rig.h"
#include "sim_rig.h"

namespace romlift::test {
namespace {

const std::vector<app::ChoosableDrive> kDrives = {
    {{0, 0, 0}, {"/dev/sg0", "0:0:0:0"}},
    {{1, 2, 0}, {"/dev/sg1", "2:0:1:0", "/dev/sr0"}},
    {{2, 0, 0}, {"\\\\.\\CdRom1", "D:"}},
};

UnusableDrive busyDrive() {
  UnusableDrive drive;
  drive.node = "/dev/sg3";
  drive.host = 4;
  drive.reason = "busy";
  return drive;
}

struct ChoiceCase {
  std::string name;
  std::optional<std::uint8_t> hostAdapter;  // none: refused
  std::string problem;
};

class DriveChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(DriveChoice, MatchesEveryNameOfADriveOrSaysWhyNot) {
  const app::DriveChoice choice = app::chooseDrive(GetParam().name, kDrives, {busyDrive()});
  if (GetParam().hostAdapter) {
    ASSERT_TRUE(choice.address) << choice.problem;
    EXPECT_EQ(choice.address->hostAdapter, *GetParam().hostAdapter);
  } else {
    EXPECT_FALSE(choice.address);
    EXPECT_EQ(choice.problem, GetParam().problem);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, DriveChoice,
    ::testing::Values(
        ChoiceCase{"/dev/sg1", 1, ""}, ChoiceCase{"/dev/sr0", 1, ""}, ChoiceCase{"2:0:1:0", 1, ""},
        ChoiceCase{"\\\\.\\cdrom1", 2, ""}, ChoiceCase{"d:", 2, ""},
        ChoiceCase{"/dev/sg3", std::nullopt, "the chosen drive /dev/sg3 cannot be used (busy)"},
        ChoiceCase{"4:0:0:0", std::nullopt, "the chosen drive 4:0:0:0 cannot be used (busy)"},
        ChoiceCase{"/dev/sg9", std::nullopt,
                   "no CD/DVD drive is called /dev/sg9 (the drives found: /dev/sg0, /dev/sg1, "
                   "\\\\.\\CdRom1)"},
        ChoiceCase{"/dev/sg", std::nullopt,
                   "no CD/DVD drive is called /dev/sg (the drives found: /dev/sg0, /dev/sg1, "
                   "\\\\.\\CdRom1)"}));

TEST(DriveChoice, SaysSoWhereTheRunFoundNoDrive) {
  EXPECT_EQ(app::chooseDrive("0:0", {}, {}).problem,
            "no CD/DVD drive is called 0:0 (the run found none)");
}

// The simulated drives are named by adapter and target; a device that is no CD/DVD drive, or
// that discovery never reaches, has no name.
TEST(DriveChoice, NamesTheSimulatedCdDvdDrivesByAdapterAndTarget) {
  nlohmann::json disk = plainDrive(3);
  disk["type"] = 0;
  nlohmann::json scenario = nlohmann::json::parse(scenarioWith({jjx573Drive(1), disk}));
  scenario["adapters"].push_back(
      {{"maxTargets", 2}, {"devices", {jjx573Drive(0), jjx573Drive(5)}}});
  std::vector<std::string> names;
  for (const app::ChoosableDrive& drive : posix::choosableOf(scenarioFrom(scenario.dump()))) {
    names.insert(names.end(), drive.names.begin(), drive.names.end());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"0:1", "1:0"}));
}

// The program on two simulated drives that both want the package, with the console's names.
struct TwoDrives {
  TwoDrives() : system(host, scenarioFrom(scenarioWith({jjx573Drive(0), jjx573Drive(1)})), {}) {
    facts.choosableDrives = posix::choosableOf(system.simulator().scenario());
    facts.drivesNamed = true;
  }

  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "romlift");
    args.push_back("/report=-");
    const int code = runProgram(system, window, package, args, output, errors, facts);
    report = nlohmann::json::parse(output.str());
    return code;
  }

  // The targets the SCSI commands went to, each once, in order.
  std::vector<int> targetsReached() {
    std::vector<int> targets;
    for (const std::string& line : system.simulator().traceLines()) {
      const auto traced = nlohmann::json::parse(line);
      if (traced["req"] != "exec") continue;
      const int target = traced["target"].get<int>();
      if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        targets.push_back(target);
      }
    }
    return targets;
  }

  FakeSystem host;
  sim::SimSystem system;
  FakeWindow window;
  std::vector<std::uint8_t> package = makePackage({});
  FrontEndFacts facts;
  std::ostringstream output, errors;
  nlohmann::json report;
};

const nlohmann::json kNotChosen =
    nlohmann::json::array({{{"address", {{"hostAdapter", 0}, {"target", 0}, {"lun", 0}}},
                            {"deviceNode", nullptr},
                            {"systemAddress", nullptr}}});

TEST(OneDrive, ACheckJudgesTheChosenDriveAloneAndListsTheOtherAsNotChosen) {
  TwoDrives run;
  EXPECT_EQ(run.run({"/check", "/drive=0:1"}), 10);
  EXPECT_EQ(run.targetsReached(), std::vector<int>{1});
  ASSERT_EQ(run.report["drives"].size(), 1u);
  EXPECT_EQ(run.report["drives"][0]["address"]["target"], 1);
  EXPECT_EQ(run.report["notChosenDrives"], kNotChosen);
  EXPECT_EQ(run.report["switches"]["drive"], "0:1");
}

TEST(OneDrive, AnUpdateWritesTheChosenDriveAloneAndEveryDriveWithoutTheSwitch) {
  TwoDrives chosen;
  EXPECT_EQ(chosen.run({"/au", "/drive=0:1"}), 3010);
  EXPECT_EQ(chosen.targetsReached(), std::vector<int>{1});
  EXPECT_EQ(chosen.report["notChosenDrives"], kNotChosen);

  TwoDrives every;
  EXPECT_EQ(every.run({"/au"}), 3010);
  EXPECT_EQ(every.targetsReached(), (std::vector<int>{0, 1}));
  EXPECT_EQ(every.report["notChosenDrives"], nlohmann::json::array());
}

TEST(OneDrive, ANameThatMatchesNoDriveEndsWithTwoBeforeAnyDriveIsTouched) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/check", "/drive=0:7"},
                                               std::vector<std::string>{"/au", "/DRIVE=0:7"}}) {
    TwoDrives run;
    EXPECT_EQ(run.run(args), kExitNotStarted);
    EXPECT_TRUE(run.targetsReached().empty());
    EXPECT_EQ(run.errors.str(),
              "Romlift: Nothing was done: no CD/DVD drive is called 0:7 (the drives found: 0:0, "
              "0:1).\n");
    EXPECT_EQ(run.report["notRun"], "driveNotFound");
    EXPECT_EQ(run.report["exitCode"], kExitNotStarted);
  }
}

// A front end that cannot name its drives refuses the switch instead of saying that no drive is
// there.
TEST(OneDrive, AFrontEndThatNamesNoDriveRefusesTheSwitch) {
  TwoDrives run;
  run.facts.drivesNamed = false;
  EXPECT_EQ(run.run({"/s", "/drive=\\\\.\\CdRom0"}), kExitNotStarted);
  EXPECT_TRUE(run.targetsReached().empty());
  EXPECT_EQ(run.errors.str(),
            "Romlift: Nothing was done: this program cannot choose one drive yet; run it without "
            "/drive=.\n");
}

}  // namespace
}  // namespace romlift::test
