// The end of a check-only run: every drive judged, one line per drive on standard output for a
// person or a script reading it, and the exit code.
#pragma once

#include <ostream>

#include "app/run.h"
#include "update/update_run.h"

namespace romlift::app {

// "drive 0:1 KTV DVDRW JJX-573 1.01: older, update pending (package 1.02)"; the verdict's name
// is the one the report uses.
void printCheckLines(const update::UpdateRun& run, std::ostream& out);

// After identification: judges every drive, prints the lines and ends the run with the
// check's exit code.
void finishCheck(Run& run, std::ostream& out);

}  // namespace romlift::app
