// The safety explorer: seeded and deterministic on virtual time, it makes runs out of the space a
// drive, a system and a package can produce (1 to 40 drives, makers and models of the table and
// others, spellings, versions across the whole range, short and failed answers, an identity
// that changes between two reads, faults and stop requests at any command, packages valid,
// truncated or with hostile names), runs the whole program unattended or as a check, and has
// the oracle look for a broken rule. A failing case shrinks to a small one and is written as a
// case file that the tests replay.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "oracle.h"
#include "package_maker.h"

namespace romlift::safety {

struct Case {
  std::uint64_t seed = 0;
  PackageChoice package;
  nlohmann::json scenario;  // the simulator's scenario, on virtual time
  bool check = false;       // "/check" instead of an unattended update
};

nlohmann::json toJson(const Case& c);
Case caseFrom(const nlohmann::json& json);

Case generateCase(std::uint64_t seed);

struct CaseResult {
  std::vector<Violation> violations;
  int exitCode = 0;
  nlohmann::json report;
  // Firmware commands (WRITE BUFFER, UPLOAD BLOCK, PROGRAM FLASH) each drive took, by target.
  std::vector<std::size_t> firmwareCommands;
};

// Runs the program on the case's drives and package and holds the oracle to what it left.
CaseResult runCase(const Case& c);

// The smallest case found, by taking drives, faults and oddities away one at a time, that still
// breaks a rule. At most `runs` runs.
Case shrink(const Case& failing, int runs = 400);

// Writes a failing case, its broken rules beside it, as "case-SEED.json" in `folder`.
std::filesystem::path saveCase(const Case& c, const std::vector<Violation>& found,
                               const std::filesystem::path& folder);

}  // namespace romlift::safety
