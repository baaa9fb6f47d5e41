// The files one run writes (the report, the trace, "outfile") must be different files: a report
// named like the trace would destroy it, and "outfile" would be emptied under the report.
#pragma once

#include <optional>
#include <string>

#include "app/program.h"
#include "app/switches.h"

namespace romlift::app {

// Whether the two names reach the same file: the same file where both exist, else the same
// name once made absolute and free of "." and "..".
bool samePlace(const std::string& a, const std::string& b);

// What clashes ("the report FILE is the same file as the trace"), or none.
std::optional<std::string> placesClash(const Switches& switches, const FrontEndFacts& facts);

}  // namespace romlift::app
