// The files one run writes (the report, the trace, "outfile") must be different files: a report
// named like the trace would destroy it, and "outfile" would be emptied under the report. On
// Windows none may be a file the run loads either: a report written over the ASPI library
// would replace the layer before it is loaded.
#pragma once

#include <optional>
#include <string>

#include "app/program.h"
#include "app/switches.h"

namespace romlift::app {

// Whether the two names reach the same file: the same file where both exist, else the same
// name once made absolute and free of "." and "..".
bool samePlace(const std::string& a, const std::string& b);

// What clashes ("the report FILE is the same file as the trace"), or none. `aspiLibrary` is the
// library the run will load, which no place may name where the front end compares Windows names.
std::optional<std::string> placesClash(const Switches& switches, const FrontEndFacts& facts,
                                       const std::string& aspiLibrary = {});

}  // namespace romlift::app
