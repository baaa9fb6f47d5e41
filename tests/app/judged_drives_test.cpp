// No drive gets firmware it was not judged, on its own answers, to take: a revision that cannot
// be read again, an answer without data, another maker's drive in boot mode, a device that is
// not a CD/DVD drive, a failed vendor command, drives past the drive table and a stop request
// during identification each leave the drive untouched. A drive that comes back on its old
// revision is a failure of its own, a unit attention sends the command again, and a run that
// updated a drive keeps that update's code when a later drive is refused.
#include <gtest/gtest.h>

#include <sstream>

#include "app/program.h"
#include "run_rig.h"
#include "sim_rig.h"
#include "update/messages.h"

namespace romlift::test {
namespace {

// The VENDOR INQUIRY that reads a queued drive's revision again before it is judged.
constexpr const char* kVendorInquiry = "1200000060C0";

// The whole program on simulated drives, unattended or as a check.
struct Machine {
  explicit Machine(const std::string& scenario, PackageSpec setup = {})
      : system(host, scenarioFrom(scenario), {}), package(makePackage(setup)) {}
  explicit Machine(const std::vector<nlohmann::json>& devices, PackageSpec setup = {})
      : Machine(scenarioWith(devices), std::move(setup)) {}

  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "romlift");
    args.push_back("/report=report.json");
    return runProgram(system, window, package, args, output, errors);
  }

  // Each exec request as the drives saw it: target and CDB.
  std::vector<std::pair<int, std::string>> execs() {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& text : system.simulator().traceLines()) {
      const auto line = nlohmann::json::parse(text);
      if (line["req"] == "exec") out.emplace_back(line["target"], line["cdb"]);
    }
    return out;
  }

  // Commands that send or program firmware: WRITE BUFFER, and the vendor group's PROGRAM FLASH
  // and UPLOAD BLOCK.
  std::size_t firmwareCommands(int target) {
    std::size_t n = 0;
    for (const auto& [to, cdb] : execs()) {
      const bool changes =
          cdb.starts_with("3B") || cdb.starts_with("F30F80") || cdb.starts_with("F30F82");
      if (to == target && changes) ++n;
    }
    return n;
  }

  std::size_t commandsTo(int target, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& [to, cdb] : execs()) {
      if (to == target && cdb.starts_with(prefix)) ++n;
    }
    return n;
  }

  nlohmann::json report() { return nlohmann::json::parse(host.files.at("report.json")); }

  std::string decision(std::size_t drive) { return report()["drives"][drive]["decision"]; }

  FakeSystem host;
  sim::SimSystem system;
  FakeWindow window;
  std::vector<std::uint8_t> package;
  std::ostringstream output;
  std::ostringstream errors;
};

// A drive at 1.03: the package (1.02) would downgrade it, had it been judged on another
// revision.
nlohmann::json newerDrive(nlohmann::json faults) {
  nlohmann::json drive = jjx573Drive();
  drive["revision"] = "1.03";
  drive["faults"] = std::move(faults);
  return drive;
}

struct RereadCase {
  std::string name;
  nlohmann::json fault;
};

class RevisionNotReadAgain : public ::testing::TestWithParam<RereadCase> {};

TEST_P(RevisionNotReadAgain, LeavesTheDriveUnjudgedAndUntouched) {
  {
    Machine machine(
        std::vector<nlohmann::json>{newerDrive(nlohmann::json::array({GetParam().fault}))});
    // A drive left unjudged is no "nothing to do" to a caller who sees no box.
    EXPECT_EQ(machine.run({"/s"}), update::kExitCheckNotJudged);
    EXPECT_EQ(machine.firmwareCommands(0), 0u);
    EXPECT_NE(machine.errors.str().find("cannot be judged and is not updated"), std::string::npos)
        << machine.errors.str();
    EXPECT_EQ(machine.decision(0), "notJudged");
  }
  Machine check(std::vector<nlohmann::json>{newerDrive(nlohmann::json::array({GetParam().fault}))});
  EXPECT_EQ(check.run({"/check"}), update::kExitCheckNotJudged);
  EXPECT_EQ(check.firmwareCommands(0), 0u);
  EXPECT_EQ(check.decision(0), "notJudged");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RevisionNotReadAgain,
    ::testing::Values(
        RereadCase{"NotReady", {{"cdb", kVendorInquiry}, {"count", -1}, {"senseKey", 2}}},
        RereadCase{"HardwareError", {{"cdb", kVendorInquiry}, {"count", -1}, {"senseKey", 4}}},
        RereadCase{"GoodWithNoData", {{"cdb", kVendorInquiry}, {"count", -1}, {"dataLength", 0}}},
        RereadCase{"GoodAndShort", {{"cdb", kVendorInquiry}, {"count", -1}, {"dataLength", 33}}}),
    [](const auto& param) { return param.param.name; });

TEST(RevisionNotReadAgain, StillLetsTheSameDriveUpdateWhenItAnswers) {
  Machine machine(std::vector<nlohmann::json>{jjx573Drive()});
  EXPECT_EQ(machine.run({"/s"}), 3010);
  EXPECT_EQ(machine.commandsTo(0, "3B"), 248u);
}

struct StrangerCase {
  std::string name;
  std::string vendor;
  std::string product;
  int inquiryType;
  bool vendorAnswers;
};

class Stranger : public ::testing::TestWithParam<StrangerCase> {};

// Another maker's drive, one that names another model, or a device whose own INQUIRY says it is
// no CD/DVD drive: its "BOOT" revision counts for nothing, and it gets nothing.
TEST_P(Stranger, InBootModeGetsNothing) {
  nlohmann::json drive = plainDrive(0, "BOOT");
  drive["vendor"] = GetParam().vendor;
  drive["product"] = GetParam().product;
  drive["inquiryType"] = GetParam().inquiryType;
  drive["vendorQuery"] = GetParam().vendorAnswers;
  drive["vendorProbe"] = GetParam().vendorAnswers;
  for (const char* kind : {"/s", "/check"}) {
    Machine machine(std::vector<nlohmann::json>{drive});
    EXPECT_EQ(machine.run({kind}), 0) << kind;
    EXPECT_EQ(machine.firmwareCommands(0), 0u) << kind;
    EXPECT_EQ(machine.commandsTo(0, "F30F01"), 0u) << kind;
    EXPECT_EQ(machine.decision(0), "notMatching") << kind;
    if (GetParam().inquiryType != 5) {
      EXPECT_EQ(machine.commandsTo(0, "F3"), 0u) << kind;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drives, Stranger,
    ::testing::Values(StrangerCase{"AnotherMaker", "ACME", "DVD-ROM XY", 5, false},
                      StrangerCase{"AnotherMakerNamingOurModel", "ACME", "DVDRW JJX-573", 5, false},
                      StrangerCase{"OurMakerAnotherModel", "KTV", "DVDRW JJX-575", 5, false},
                      StrangerCase{"NotACdDvdDevice", "KTV", "DVDRW JJX-573", 0, true}),
    [](const auto& param) { return param.param.name; });

TEST(BootMode, OfADriveOfThePackageStillUpdatesIt) {
  nlohmann::json drive = jjx573Drive();
  drive["revision"] = "BOOT";
  Machine machine(std::vector<nlohmann::json>{drive});
  EXPECT_EQ(machine.run({"/s"}), 3010);
  EXPECT_EQ(machine.commandsTo(0, "3B"), 248u);
}

TEST(OldRevision, ADriveBackOnItsOldRevisionIsAFailureOfItsOwn) {
  nlohmann::json drive = jjx573Drive();
  drive.erase("revisionAfterFlash");
  Machine machine(std::vector<nlohmann::json>{drive});
  EXPECT_EQ(machine.run({"/s"}), 260);
  EXPECT_NE(machine.errors.str().find("Error 983!!!"), std::string::npos) << machine.errors.str();
  EXPECT_EQ(machine.report()["drives"][0]["revisionAfter"], "1.01");
  EXPECT_EQ(machine.report()["drives"][0]["outcome"], "failed");
}

TEST(OldRevision, TheSameVersionFlashedAgainIsNoFailure) {
  nlohmann::json drive = jjx573Drive();
  drive["revision"] = "1.02";
  RunRig rig(scenarioWith({drive}));
  rig.expectAdministratorQuestion();
  rig.window.expectMessageBox("The FW is the same as previous one. Do you want to continue?",
                              "Romlift", kMbYesNo | kMbIconInformation, kIdYes);
  rig.expectRestartQuestion(kIdYes);
  rig.identifyAndUpdate();
  EXPECT_EQ(rig.run.shell.exitCode(), 3010);
}

struct VendorFailureCase {
  std::string name;
  int senseKey;
  std::string decision;
  int checkCode;
};

class VendorFailure : public ::testing::TestWithParam<VendorFailureCase> {};

// Only the drive's own ILLEGAL REQUEST says it does not know the maker's commands; any other
// failure says nothing of what it is.
TEST_P(VendorFailure, IsNotJudgedUnlessTheDriveRefusesTheCommandAsUnknown) {
  nlohmann::json drive = jjx573Drive();
  drive["faults"] = {{{"cdb", "F30F00"}, {"count", -1}, {"senseKey", GetParam().senseKey}},
                     {{"cdb", "F30E02"}, {"count", -1}, {"senseKey", GetParam().senseKey}}};
  Machine machine(std::vector<nlohmann::json>{drive});
  EXPECT_EQ(machine.run({"/check"}), GetParam().checkCode);
  EXPECT_EQ(machine.decision(0), GetParam().decision);
}

INSTANTIATE_TEST_SUITE_P(SenseKeys, VendorFailure,
                         ::testing::Values(VendorFailureCase{"NotReady", 2, "notJudged", 11},
                                           VendorFailureCase{"Aborted", 11, "notJudged", 11},
                                           VendorFailureCase{"IllegalRequest", 5, "notMatching",
                                                             0}),
                         [](const auto& param) { return param.param.name; });

// One adapter of `count` drives, the last `wanting` of them JJX-573 drives at 1.01.
std::string drivesOnAdapters(int adapters, int perAdapter, int wanting) {
  nlohmann::json list = nlohmann::json::array();
  const int all = adapters * perAdapter;
  for (int ha = 0; ha < adapters; ++ha) {
    nlohmann::json devices = nlohmann::json::array();
    for (int t = 0; t < perAdapter; ++t) {
      const int index = ha * perAdapter + t;
      devices.push_back(index >= all - wanting ? jjx573Drive(t) : plainDrive(t));
    }
    list.push_back({{"maxTargets", 16}, {"devices", devices}});
  }
  return nlohmann::json{{"virtualTime", true}, {"adapters", list}}.dump();
}

TEST(ManyDrives, TenAreAllJudged) {
  Machine machine(drivesOnAdapters(1, 10, 2));
  EXPECT_EQ(machine.run({"/check"}), update::kExitCheckUpdatePending);
  const auto drives = machine.report()["drives"];
  ASSERT_EQ(drives.size(), 10u);
  EXPECT_EQ(drives[9]["decision"], "older");
  EXPECT_EQ(machine.report()["drivesPassedOver"], 0);
}

TEST(ManyDrives, ThoseBeyondTheTableMakeTheCheckSayItCouldNotJudgeThem) {
  Machine machine(drivesOnAdapters(3, 12, 1));
  EXPECT_EQ(machine.run({"/check"}), update::kExitCheckNotJudged);
  EXPECT_EQ(machine.report()["drives"].size(), 32u);
  EXPECT_EQ(machine.report()["drivesPassedOver"], 4);
  EXPECT_NE(machine.output.str().find("4 more CD/DVD devices than the drive table holds"),
            std::string::npos);
}

TEST(StopRequest, EndsIdentificationBeforeTheNextDriveIsWrittenTo) {
  nlohmann::json first = jjx573Drive(0);
  nlohmann::json second = jjx573Drive(1);
  first["block7Triple"] = second["block7Triple"] = "000000000000";
  RunRig rig(scenarioWith({first, second}));
  rig.expectAdministratorQuestion();
  // The stop arrives once the first drive's information block 7 has been written.
  for (int nth = 1; nth < 200; ++nth) {
    rig.window.onProcessMessages(nth, [&rig](FakeWindow&) {
      if (!rig.cdbsStartingWith("F30F01").empty()) rig.host.stopRequest = true;
    });
  }
  rig.window.expectMessageBox(
      "Stopped on request: no further drive is updated, and the computer is not restarted.",
      "Romlift", kMbOk | kMbIconInformation);
  rig.identify();
  std::vector<int> written;
  for (const auto& line : rig.execs()) {
    if (line["cdb"].get<std::string>().starts_with("F30F01")) written.push_back(line["target"]);
  }
  EXPECT_EQ(written, std::vector<int>{0});
  EXPECT_TRUE(rig.run.shell.runEnded());
}

TEST(ExitCode, OfAnUpdatedDriveStaysWhenALaterDriveIsRefused) {
  nlohmann::json same = jjx573Drive(0);
  same["revision"] = "1.02";
  Machine machine(std::vector<nlohmann::json>{same, jjx573Drive(1)});
  EXPECT_EQ(machine.run({"/s"}), 3010);
  EXPECT_EQ(machine.commandsTo(1, "3B"), 248u);
  EXPECT_EQ(machine.commandsTo(0, "3B"), 0u);
}

TEST(UnitAttention, SendsTheCommandAgainAndRecordsIt) {
  nlohmann::json drive = jjx573Drive();
  drive["faults"] = {{{"cdb", "3B05"}, {"nth", 3}, {"senseKey", 6}, {"asc", 0x3F}, {"ascq", 0x16}}};
  Machine machine(std::vector<nlohmann::json>{drive});
  EXPECT_EQ(machine.run({"/s"}), 3010);
  EXPECT_EQ(machine.commandsTo(0, "3B"), 249u) << "the third block twice, every other once";
  const auto seen = machine.report()["drives"][0]["unitAttentions"];
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["asc"], 0x3F);
  EXPECT_EQ(seen[0]["ascq"], 0x16);
  EXPECT_TRUE(seen[0]["cdb"].get<std::string>().starts_with("3B05"));
}

TEST(UnitAttention, ADriveThatKeepsAnsweringItStillEndsTheRun) {
  nlohmann::json drive = jjx573Drive();
  drive["faults"] = {{{"cdb", "3B05"}, {"nth", 3}, {"count", -1}, {"senseKey", 6}}};
  Machine machine(std::vector<nlohmann::json>{drive});
  EXPECT_EQ(machine.run({"/s"}), 5);
  EXPECT_EQ(machine.commandsTo(0, "3B"), 2u + 4u) << "two blocks, then the third four times";
}

TEST(InquiryText, ShowsZeroBytesAsBlanks) {
  nlohmann::json drive = jjx573Drive();
  drive["product"] = std::string("DVDRW\0JJX-573", 13);
  Machine machine(std::vector<nlohmann::json>{drive});
  EXPECT_EQ(machine.run({"/check"}), update::kExitCheckUpdatePending);
  EXPECT_EQ(machine.output.str(),
            "drive 0:0 KTV DVDRW JJX-573 1.01: older, update pending (package 1.02)\n");
  EXPECT_EQ(machine.report()["drives"][0]["product"], "DVDRW JJX-573");
}

}  // namespace
}  // namespace romlift::test
