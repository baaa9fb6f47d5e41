// What ends a run between drives: a stop request (a signal that asks the console to end), and
// the code such an end keeps when a drive was updated before it.
#pragma once

#include "update/update_run.h"

namespace romlift::update {

// A drive updated earlier in the run needs the restart whatever ends the run after it, and the
// run's code says so.
void keepUpdateCode(UpdateRun& run);

// A stop request is held while a drive is being changed and honoured before the next drive, and
// before a drive's first changing command, however late it came: the run ends without touching
// the drive and without the restart. True when it ended the run.
bool stopOnRequest(UpdateRun& run);

}  // namespace romlift::update
