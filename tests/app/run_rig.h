// A whole run on a simulated machine for the tests of the app and update layers: an in-memory
// host system, a recording window, simulated drives from a scenario on virtual time, a package
// built from a few record values, and one app::Run wired to them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "fake_system.h"
#include "fake_window.h"
#include "package/triple.h"
#include "sim/sim_system.h"

namespace romlift::test {

// The record values a test chooses; the defaults are those of the shipped package.
struct PackageSpec {
  std::string model = "JJX-573";
  std::string version = "1.02";
  std::uint8_t flashOptions = 0x04;
  std::uint16_t uploadStart = 0;
  std::uint32_t uploadLength = 0x1F0000;
  std::uint16_t uploadBlockSize = 0x8000;
  std::uint32_t idBlockOffset = 0xA000;
  std::uint16_t commandTimeout = 90;
  std::uint8_t unattendedDefault = 0;
  std::uint8_t exitLogDefault = 0;
  package::IdTriple idBlock = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9};
};

// The image bytes: a pattern in which every 8 KiB block differs from its neighbours.
std::uint8_t imageByte(std::size_t offset);
// Image area (pattern with the idBlock in place) followed by the record.
std::vector<std::uint8_t> makePackage(const PackageSpec& setup);

// An even-length image whose last counted word balances the 16-bit check.
std::vector<std::uint8_t> balancedImage(std::vector<std::uint8_t> image);

// A scenario on virtual time with one adapter holding `devices`.
std::string scenarioWith(const std::vector<nlohmann::json>& devices);
// The drive that takes the shipped package: a "KTV DVDRW JJX-573" at "1.01" answering the
// vendor commands, block 7 triple 12 ED 34 CB 56 A9, back after two unit attentions as "1.02".
nlohmann::json jjx573Drive(int target = 0);
// A drive that answers only the standard commands.
nlohmann::json plainDrive(int target, std::string_view revision = "2.00");
// A KTV DVDRW JJX-573 in boot mode ("BOOT"), answering only the standard commands, back as
// "1.02" after programming.
nlohmann::json bootDrive(int target);

// The messages every run shows on the way, as a test scripts them.
inline constexpr std::string_view kAdministratorText =
    "User is required to have Administrator rights in order to execute the firmware flash "
    "utility successfully.";
inline constexpr std::string_view kRestartText =
    "Update Successful.\nPlease re-boot your computer and that all unsaved data should be saved "
    "before rebooting the system.";

class RunRig {
 public:
  explicit RunRig(std::string_view scenarioJson, PackageSpec setup = {},
                  sim::SimMachineOptions options = {}, bool noRestart = false);

  // The window's construction with identification.
  void identify() { run.form.create(); }
  // What identification found.
  update::Identification& found() { return run.form.identification(); }
  // Scripts the administrator question with `answer`.
  void expectAdministratorQuestion(int answer = kIdYes);
  void expectRestartQuestion(int answer);
  // Identification, then a click on Update.
  void identifyAndUpdate();

  std::vector<nlohmann::json> execs();
  std::vector<std::string> cdbs();
  // CDBs of the commands whose CDB starts with `prefix` (hex).
  std::vector<std::string> cdbsStartingWith(std::string_view prefix);
  sim::SimDrive& drive(std::uint8_t target = 0) { return *system.simulator().drive(0, target); }

  FakeSystem host;
  FakeWindow window;
  sim::SimSystem system;
  std::vector<std::uint8_t> packageBytes;
  app::Run run;
};

// The bytes 122-127 of a drive's information block 7, read as the run reaches the drive.
std::string block7Triple(RunRig& rig, std::uint8_t drive);

}  // namespace romlift::test
