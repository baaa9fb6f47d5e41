// Check-only runs ("/check"), as a detection script starts them: every drive judged the way the
// flash procedure would judge it, one line per drive on standard output, no window, no box,
// no command that changes a drive, and an exit code that tells nothing to do, an update
// pending and a drive that could not be judged apart.
#include <gtest/gtest.h>

#include <sstream>

#include "app/program.h"
#include "run_rig.h"
#include "sim_rig.h"
#include "update/messages.h"

namespace romlift::test {
namespace {

// Placed in the fake host's files so the library is found at this path; its contents are never
// checked here.
constexpr const char* kLibraryFile = "C:\\romlift\\Wnaspi32.dll";

// A JJX-573 drive description with its revision replaced; target sets the drive's position, shown
// as the second number in "drive 0:N".
nlohmann::json jjx573At(std::string_view revision, int target = 0) {
  nlohmann::json drive = jjx573Drive(target);
  drive["revision"] = std::string(revision);
  return drive;
}

// One check run: the drives the simulator offers, a model override (empty keeps makePackage's
// default), the exact standard output lines and the exit code.
struct CheckCase {
  std::string name;
  std::vector<nlohmann::json> devices;
  std::string model;
  std::vector<std::string> lines;
  int exitCode;
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, JudgesEveryDriveAndChangesNone) {
  const CheckCase& c = GetParam();
  FakeSystem host;
  host.files[kLibraryFile] = "the layer";
  sim::SimSystem system(host, scenarioFrom(scenarioWith(c.devices)), {});
  FakeWindow window;
  PackageSpec setup;
  // With no override the package keeps its default model, which the expected lines show as
  // matching JJX-573 at 1.02.
  if (!c.model.empty()) setup.model = c.model;
  std::vector<std::uint8_t> package = makePackage(setup);
  std::ostringstream output;
  std::ostringstream errors;

  // "/CHECK" in capitals must still select check mode.
  EXPECT_EQ(runProgram(system, window, package, {"romlift", "/CHECK"}, output, errors), c.exitCode);

  std::vector<std::string> lines;
  std::istringstream text(output.str());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  EXPECT_EQ(lines, c.lines);
  EXPECT_TRUE(window.mainWindowHidden);
  EXPECT_TRUE(window.shownBoxes().empty());
  // Check mode never shows the main window or a box, but it still asks the window to quit so the
  // run ends.
  EXPECT_TRUE(window.quitRequested);
  // WRITE BUFFER, and the vendor group's WRITE INFO BLOCK, PROGRAM FLASH and UPLOAD BLOCK.
  for (const auto& traced : system.simulator().traceLines()) {
    // Only "exec" trace entries carry a CDB sent to the drive.
    const auto line = nlohmann::json::parse(traced);
    if (line["req"] != "exec") continue;
    const std::string cdb = line["cdb"];
    // Prefix matches, so any mode of WRITE BUFFER (3B) and any parameters of the three vendor
    // commands count as a change.
    for (const char* changing : {"3B", "F30F01", "F30F80", "F30F82"}) {
      EXPECT_FALSE(cdb.starts_with(changing)) << cdb;
    }
  }
}

// The case name is also the test name. 1A07 cannot be ordered against 1.02 and is reported as
// "fits". With no drive there is no output and nothing done.
INSTANTIATE_TEST_SUITE_P(
    Drives, Check,
    ::testing::Values(
        CheckCase{"Older",
                  {jjx573At("1.01")},
                  "",
                  {"drive 0:0 KTV DVDRW JJX-573 1.01: older, update pending (package 1.02)"},
                  update::kExitCheckUpdatePending},
        CheckCase{"Same",
                  {jjx573At("1.02")},
                  "",
                  {"drive 0:0 KTV DVDRW JJX-573 1.02: same (package 1.02)"},
                  update::kExitNothingDone},
        CheckCase{"Newer",
                  {jjx573At("1.05")},
                  "",
                  {"drive 0:0 KTV DVDRW JJX-573 1.05: newer (package 1.02)"},
                  update::kExitNothingDone},
        CheckCase{"OtherRevisionLine",
                  {jjx573At("1A07")},
                  "",
                  {"drive 0:0 KTV DVDRW JJX-573 1A07: fits, update pending (package 1.02)"},
                  update::kExitCheckUpdatePending},
        CheckCase{"BootMode",
                  {jjx573At("BOOT")},
                  "",
                  {"drive 0:0 KTV DVDRW JJX-573 BOOT: bootMode, update pending (package 1.02)"},
                  update::kExitCheckUpdatePending},
        CheckCase{"NotMatchingBesideOlder",
                  {plainDrive(0), jjx573At("1.01", 1)},
                  "",
                  {"drive 0:0 ACME DVD-ROM XY 2.00: notMatching (package 1.02)",
                   "drive 0:1 KTV DVDRW JJX-573 1.01: older, update pending (package 1.02)"},
                  update::kExitCheckUpdatePending},
        CheckCase{"OnlyNotMatching",
                  {plainDrive(0)},
                  "",
                  {"drive 0:0 ACME DVD-ROM XY 2.00: notMatching (package 1.02)"},
                  update::kExitNothingDone},
        CheckCase{"ModelOutsideEveryFamily",
                  {jjx573At("1.01")},
                  "QQQ-000",
                  {"drive 0:0 KTV DVDRW JJX-573 1.01: unsupportedModel (package 1.02)"},
                  update::kExitCheckNotJudged},
        CheckCase{"NoDrive", {}, "", {}, update::kExitNothingDone}),
    [](const auto& param) { return param.param.name; });

// A detection script must be able to tell check results apart from "nothing done" and from every
// update message's exit code.
TEST(CheckCodes, ClearOfEveryUpdateCode) {
  for (const update::OutcomeRow& check : update::checkOutcomeRows()) {
    EXPECT_NE(check.exitCode, update::kExitNothingDone);
    for (const update::MessageRow& row : update::messageRows()) {
      EXPECT_NE(row.exitCode, check.exitCode) << row.text;
    }
  }
  // The two check codes must also differ from each other, or a pending update could not be told
  // apart from an unjudged drive.
  EXPECT_NE(update::kExitCheckUpdatePending, update::kExitCheckNotJudged);
}

}  // namespace
}  // namespace romlift::test
