// What the procedure reports as an upload starts: the progress measured against the package's
// command time-out.
#pragma once

#include "package/package.h"
#include "update/update_run.h"

namespace romlift::update {

// The progress measured against the package's command time-out (its position stays).
void prepareUploadDisplay(UpdateRun& run, const package::ProcessValues& values);

}  // namespace romlift::update
