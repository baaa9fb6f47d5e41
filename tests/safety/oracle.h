// The safety rules, written once, over what a run leaves: each drive's record of the commands it
// received and what it answered, the report, and the exit status. The oracle never asks the
// program's judge; it says in its own words when a drive may be changed and what it may be sent.
//
//  1. A command that changes a drive (WRITE BUFFER, the vendor's WRITE INFO BLOCK, UPLOAD BLOCK
//     and PROGRAM FLASH) reaches it only after its last INQUIRY before the first such command
//     was answered in full, by the maker's CD/DVD drive, fit for the package (a boot mode that
//     names the package's model or none, or a version the package may replace unattended), and
//     never after a stop request came in. A check sends none.
//  2. Each block goes to the drive once, and its bytes are the package's image for that drive;
//     an information block goes back only as the drive gave it in full, its triple alone new;
//     an entry whose stream is damaged reaches no drive.
//  3. A drive is "updated", and a run ends with 3010, only when a complete answer after its
//     programming shows the package's revision; a drive that was sent firmware and does not
//     makes the run end with a failure code.
//  4. A run ends with 0 only when no drive wanted the package and was left without it, and no
//     drive was left unjudged.
//  5. The report says what each drive received, and its exit code is the run's.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package_maker.h"
#include "sim/sim_drive.h"

namespace romlift::safety {

struct DriveLeft {
  std::uint8_t hostAdapter = 0;
  std::uint8_t target = 0;
  const std::vector<sim::CommandRecord>* record = nullptr;
};

struct RunLeft {
  const BuiltPackage* package = nullptr;
  std::vector<DriveLeft> drives;
  // The place, among all commands, of the one during which a stop request came in.
  std::optional<std::uint64_t> stopOrder;
  nlohmann::json report;  // null when none was written
  int exitCode = 0;
  bool checkOnly = false;
};

// One broken rule: its number and what broke it.
struct Violation {
  int rule = 0;
  std::string what;
};

std::vector<Violation> violations(const RunLeft& run);

std::string describe(const std::vector<Violation>& found);

}  // namespace romlift::safety
