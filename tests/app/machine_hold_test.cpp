// The machine kept whole through an update: the power supplies of a fake sysfs tree read as
// mains, battery or unknown; the logind hold asked through a fake bus and let go with the run;
// and the whole program on simulated drives refusing an update on a low battery, holding the
// machine from the first write until the end, and going on where it cannot be held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/program.h"
#include "platform/posix/login_hold.h"
#include "platform/posix/posix_system.h"
#include "platform/posix/power_supply.h"
#include "run_rig.h"
#include "seams/forwarding_system.h"
#include "sim_rig.h"

namespace romlift::test {
namespace {

namespace fs = std::filesystem;

// One supply of the tree: its folder name and its attributes.
struct Supply {
  // The folder created under the tree's root; each attribute becomes a file inside it that holds
  // the value followed by a newline.
  std::string name;
  std::map<std::string, std::string> attributes;
};

// One tree and the reading expected from it. The name generator returns `what`, so each value must
// be unique and a valid gtest name.
struct PowerCase {
  std::string what;
  std::vector<Supply> supplies;
  PowerState::Source source;
  // Empty where no battery of the machine counts, as for a mouse battery or a tree with no
  // battery.
  std::optional<int> percent;
};

// Gives each case its own empty folder as the power supply tree, so the supplies of one case never
// reach another.
class PowerSupplies : public ::testing::TestWithParam<PowerCase> {
 protected:
  void SetUp() override {
    // The process id keeps two test processes that run at once on separate trees.
    root_ = fs::temp_directory_path() /
            ("romlift-power-" + std::to_string(::getpid()) + "-" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears any tree left under the same name by an earlier run, whose supplies would otherwise
    // be read too.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

// Both mains supplies use the folder "AC", so a case can hold only one of them.
const Supply kMainsOnline{"AC", {{"type", "Mains"}, {"online", "1"}}};
const Supply kMainsOffline{"AC", {{"type", "Mains"}, {"online", "0"}}};
// Status and capacity stay strings because sysfs attributes are text files.
Supply battery(const std::string& name, const std::string& status, const std::string& capacity) {
  return {name, {{"type", "Battery"}, {"status", status}, {"capacity", capacity}}};
}

TEST_P(PowerSupplies, ReadAsTheMachinesPowerSource) {
  for (const Supply& supply : GetParam().supplies) {
    fs::create_directories(root_ / supply.name);
    for (const auto& [name, value] : supply.attributes) {
      // The trailing newline matches sysfs files, so the expected percent, such as 20 from "20\n",
      // holds only if the reader accepts it.
      std::ofstream(root_ / supply.name / name) << value << "\n";
    }
  }
  // Reads the freshly written tree and nothing else, because the path is passed in.
  const PowerState power = posix::readPowerSupplies(root_);
  EXPECT_EQ(power.source, GetParam().source);
  EXPECT_EQ(power.percent, GetParam().percent);
}

// The cases trace the rules. An online mains or USB supply, or a battery whose status is Charging,
// reads as mains. Two discharging batteries at 10 and 50 give their mean, 30. A battery with scope
// Device adds no percent.
INSTANTIATE_TEST_SUITE_P(
    Trees, PowerSupplies,
    ::testing::Values(
        PowerCase{"NoSupplyAtAll", {}, PowerState::Source::unknown, std::nullopt},
        PowerCase{"ADesktopOnMains", {kMainsOnline}, PowerState::Source::mains, std::nullopt},
        PowerCase{"ALaptopDischarging",
                  {kMainsOffline, battery("BAT0", "Discharging", "20")},
                  PowerState::Source::battery,
                  20},
        PowerCase{"ALaptopPluggedIn",
                  {kMainsOnline, battery("BAT0", "Discharging", "20")},
                  PowerState::Source::mains,
                  20},
        PowerCase{"ChargingThroughUsb",
                  {{"ucsi-source-psy-1", {{"type", "USB"}, {"online", "1"}}},
                   battery("BAT0", "Discharging", "12")},
                  PowerState::Source::mains,
                  12},
        PowerCase{"ABatteryThatCharges",
                  {battery("BAT0", "Charging", "5")},
                  PowerState::Source::mains,
                  5},
        PowerCase{"TwoBatteriesTheirMeanCharge",
                  {battery("BAT0", "Discharging", "10"), battery("BAT1", "Discharging", "50")},
                  PowerState::Source::battery,
                  30},
        PowerCase{"AMouseBatteryIsNotTheMachines",
                  {kMainsOnline,
                   {"hidpp_battery_0",
                    {{"type", "Battery"},
                     {"scope", "Device"},
                     {"status", "Discharging"},
                     {"capacity", "3"}}}},
                  PowerState::Source::mains,
                  std::nullopt}),
    [](const ::testing::TestParamInfo<PowerCase>& tree) { return tree.param.what; });

// 30 is the first percent that passes. Mains, or a battery of unknown charge, never counts as too
// low, and neither does an unknown source.
TEST(LowBattery, IsBatteryBelowThirtyPercentOnly) {
  using Source = PowerState::Source;
  EXPECT_TRUE(batteryTooLow({Source::battery, 29}));
  EXPECT_FALSE(batteryTooLow({Source::battery, 30}));
  EXPECT_FALSE(batteryTooLow({Source::mains, 5}));
  EXPECT_FALSE(batteryTooLow({Source::battery, std::nullopt}));
  EXPECT_FALSE(batteryTooLow({Source::unknown, 5}));
}

// logind's Inhibit as a fake: what it was asked, and the descriptors it let go.
class FakeLoginBus final : public posix::LoginBus {
 public:
  // Joins the four arguments with '|', so one string comparison checks the whole request.
  posix::InhibitAnswer inhibit(const std::string& what, const std::string& who,
                               const std::string& why, const std::string& mode) override {
    asked.push_back(what + "|" + who + "|" + why + "|" + mode);
    return answer;
  }
  // Records each descriptor let go, so a test can see whether the hold closed it and when.
  void release(int descriptor) override { released.push_back(descriptor); }

  // By default the answer grants descriptor 7 with no problem. A test can replace it with a
  // refusal such as {-1, message}.
  posix::InhibitAnswer answer{7, {}};
  std::vector<std::string> asked;
  std::vector<int> released;
};

TEST(LogindHold, AsksToBlockShutdownSleepAndIdleAndClosesItsDescriptorWhenLetGo) {
  FakeLoginBus bus;
  std::ostringstream notices;
  // The bus pointer routes holdMachine to the fake instead of a real logind.
  posix::PosixSystem system(notices, {"/nonexistent", &bus});
  MachineHoldResult result = system.holdMachine("Romlift", "writing the firmware of drive 0:0");
  ASSERT_NE(result.hold, nullptr);
  // The request is made once and blocks shutdown, sleep and idle together.
  EXPECT_EQ(bus.asked, std::vector<std::string>{
                           "shutdown:sleep:idle|Romlift|writing the firmware of drive 0:0|block"});
  EXPECT_TRUE(bus.released.empty()) << "held as long as the hold lasts";
  // Destroying the hold is what closes the descriptor, so the hold owns it for as long as it
  // lives.
  result.hold.reset();
  EXPECT_EQ(bus.released, std::vector<int>{7});
}

TEST(LogindHold, SaysWhyWhereThereIsNoLogind) {
  FakeLoginBus bus;
  // A refusal hands back the bus's message unchanged, and there is no descriptor to close.
  bus.answer = {-1, "no system bus: No such file or directory"};
  std::ostringstream notices;
  posix::PosixSystem system(notices, {"/nonexistent", &bus});
  const MachineHoldResult result = system.holdMachine("Romlift", "drive");
  EXPECT_EQ(result.hold, nullptr);
  EXPECT_EQ(result.problem, "no system bus: No such file or directory");
  EXPECT_TRUE(bus.released.empty());
}

// The whole program on one simulated drive of a scenario with these machine keys; the report
// goes to `output`.
struct MachineRun {
  // By default the run uses one compatible drive. Members are built in declaration order, so
  // `system` exists before `counted` wraps it.
  explicit MachineRun(const nlohmann::json& machine,
                      const std::vector<nlohmann::json>& drives = {jjx573Drive()})
      : system(host, scenario(machine, drives), {}), counted(system) {}

  static sim::Scenario scenario(const nlohmann::json& machine,
                                const std::vector<nlohmann::json>& drives) {
    // update() replaces top-level keys. For example, {"power": "battery", "batteryPercent": 20}
    // overrides the machine, while an empty object leaves the scenario as it was.
    nlohmann::json text = nlohmann::json::parse(scenarioWith(drives));
    text.update(machine);
    return scenarioFrom(text.dump());
  }

  // The simulated machine, counting the holds that last whenever one more is asked for.
  class CountedHolds final : public ForwardingSystem {
   public:
    // Passed on as a System: taken as a ForwardingSystem, it would be copied instead.
    explicit CountedHolds(sim::SimSystem& machine)
        : ForwardingSystem(static_cast<System&>(machine)), machine_(machine) {}
    // Records the holds still alive, that is requests so far minus releases, before this request
    // is passed on. The two-drive run reads {0, 1, 1}.
    MachineHoldResult holdMachine(const std::string& who, const std::string& why) override {
      lastingAtRequest.push_back(static_cast<int>(machine_.holdRequests.size()) -
                                 machine_.holdReleases);
      return machine_.holdMachine(who, why);
    }
    std::vector<int> lastingAtRequest;

   private:
    sim::SimSystem& machine_;
  };

  // The program name fills argv[0]. "/report=-" sends the JSON report to `output`, which must then
  // hold nothing else or the parse throws.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "romlift");
    args.push_back("/report=-");
    const int code = runProgram(counted, window, package, args, output, errors);
    report = nlohmann::json::parse(output.str());
    return code;
  }

  // Counts the executed commands whose CDB starts with 3B, the firmware writes. One drive's whole
  // firmware takes 248 of them.
  std::size_t writes() {
    std::size_t n = 0;
    for (const std::string& line : system.simulator().traceLines()) {
      const auto traced = nlohmann::json::parse(line);
      if (traced["req"] == "exec" && traced["cdb"].get<std::string>().starts_with("3B")) ++n;
    }
    return n;
  }
  // Counts every executed command, so a zero proves that no drive was touched.
  std::size_t commands() {
    std::size_t n = 0;
    for (const std::string& line : system.simulator().traceLines()) {
      if (nlohmann::json::parse(line)["req"] == "exec") ++n;
    }
    return n;
  }

  FakeSystem host;
  sim::SimSystem system;
  CountedHolds counted;
  FakeWindow window;
  std::vector<std::uint8_t> package = makePackage({});
  std::ostringstream output, errors;
  nlohmann::json report;
};

// The refusal comes before any command and before any hold, and the report still records the power
// it judged by.
TEST(MachineRun, AnUpdateOnALowBatteryIsRefusedBeforeAnyDriveIsTouched) {
  MachineRun run(nlohmann::json{{"power", "battery"}, {"batteryPercent", 20}});
  EXPECT_EQ(run.run({"/au"}), kExitOnBattery);
  EXPECT_EQ(run.commands(), 0u);
  EXPECT_NE(run.errors.str().find("on battery at 20 %"), std::string::npos) << run.errors.str();
  EXPECT_EQ(run.report["notRun"], "onBattery");
  EXPECT_EQ(run.report["exitCode"], kExitOnBattery);
  EXPECT_EQ(run.report["power"], (nlohmann::json{{"source", "battery"}, {"batteryPercent", 20}}));
  EXPECT_TRUE(run.system.holdRequests.empty());
}

// Both cases run the full update. At 20 % the /onbattery switch overrides the check, and 30 % is
// not below the threshold.
TEST(MachineRun, OnBatteryGoesOnWithTheSwitchOrAboveTheThreshold) {
  for (const auto& [percent, args] : std::vector<std::pair<int, std::vector<std::string>>>{
           {20, {"/au", "/onbattery"}}, {30, {"/au"}}}) {
    MachineRun run(nlohmann::json{{"power", "battery"}, {"batteryPercent", percent}});
    EXPECT_EQ(run.run(args), 3010) << percent;
    EXPECT_EQ(run.writes(), 248u) << "the whole firmware went to the drive";
  }
}

// A check runs on a battery too low for an update, still reports the power, and asks for no hold.
TEST(MachineRun, ACheckOnALowBatteryRunsAndReportsThePower) {
  MachineRun run(nlohmann::json{{"power", "battery"}, {"batteryPercent", 10}});
  EXPECT_EQ(run.run({"/check"}), 10);
  EXPECT_EQ(run.report["power"], (nlohmann::json{{"source", "battery"}, {"batteryPercent", 10}}));
  EXPECT_TRUE(run.report["machineHold"].is_null()) << "a check changes nothing and holds nothing";
  EXPECT_TRUE(run.system.holdRequests.empty());
}

// The system sees the request prefixed with "Romlift: ", while the report keeps the reason alone.
// One release follows at the end of the run.
TEST(MachineRun, AnUpdateHoldsTheMachineFromItsFirstWriteUntilTheRunEnds) {
  MachineRun run(nlohmann::json::object());
  EXPECT_EQ(run.run({"/au"}), 3010);
  EXPECT_EQ(
      run.system.holdRequests,
      std::vector<std::string>{"Romlift: writing the firmware of drive 0:0 (KTV DVDRW JJX-573)"});
  EXPECT_EQ(run.system.holdReleases, 1);
  EXPECT_EQ(run.report["machineHold"],
            (nlohmann::json{{"reason", "writing the firmware of drive 0:0 (KTV DVDRW JJX-573)"},
                            {"held", true},
                            {"problem", nullptr}}));
  EXPECT_EQ(run.errors.str().find("could not be held"), std::string::npos);
}

// Each drive is named as it is written (identification writes the information block of 0:0, then
// of 0:1; the uploads go to 0:1, then to 0:0): the next drive's hold is taken before the earlier
// one goes, so the machine is never free in between, and the run lets go of all at its end.
TEST(MachineRun, TheHoldNamesEachDriveAsItIsWrittenWithoutAGap) {
  // Drive 0:0 is requested twice: once for its identification write and once for its upload after
  // 0:1.
  MachineRun run(nlohmann::json::object(), {jjx573Drive(0), jjx573Drive(1)});
  EXPECT_EQ(run.run({"/au"}), 3010);
  const std::string drive0 = "Romlift: writing the firmware of drive 0:0 (KTV DVDRW JJX-573)";
  const std::string drive1 = "Romlift: writing the firmware of drive 0:1 (KTV DVDRW JJX-573)";
  EXPECT_EQ(run.system.holdRequests, (std::vector<std::string>{drive0, drive1, drive0}));
  // At the second and third requests one hold is still alive, so each new hold comes before the
  // old one is released.
  EXPECT_EQ(run.counted.lastingAtRequest, (std::vector<int>{0, 1, 1}));
  // Three releases for three requests: the run keeps none once it ends.
  EXPECT_EQ(run.system.holdReleases, 3);
  // The report carries the reason of the last hold asked for.
  EXPECT_EQ(run.report["machineHold"]["reason"],
            "writing the firmware of drive 0:0 (KTV DVDRW JJX-573)");
}

// Where the machine cannot be held, the system is asked once and the user told once, whatever
// the number of drives.
TEST(MachineRun, AnUpdateGoesOnWhereTheMachineCannotBeHeldAndSaysSo) {
  // `machineHold` false makes the simulated machine refuse every hold, yet both drives are still
  // written in full.
  MachineRun run(nlohmann::json{{"machineHold", false}}, {jjx573Drive(0), jjx573Drive(1)});
  EXPECT_EQ(run.run({"/au"}), 3010);
  EXPECT_EQ(run.writes(), 2 * 248u);
  EXPECT_EQ(run.system.holdRequests.size(), 1u);
  EXPECT_NE(run.errors.str().find("Romlift: the computer could not be held against sleep or "
                                  "shutdown (the simulated computer cannot be held"),
            std::string::npos)
      << run.errors.str();
  const std::string errors = run.errors.str();
  // The message was already found once, so equal first and last positions prove it appears exactly
  // once.
  EXPECT_EQ(errors.find("could not be held"), errors.rfind("could not be held")) << "said once";
  EXPECT_EQ(run.report["machineHold"]["held"], false);
  EXPECT_EQ(run.report["machineHold"]["problem"],
            "the simulated computer cannot be held (its scenario says so)");
}

}  // namespace
}  // namespace romlift::test
