// The wait for a drive that reloads its firmware: it answers TEST UNIT READY with unit
// attention until it is back.
#pragma once

#include "update/update_run.h"

namespace romlift::update {

// Sends TEST UNIT READY while it fails with unit attention (sense key 06h). Ends when the
// drive is ready, fails with another sense key, or has answered unit attention for
// commandTimeout seconds, so a drive that never comes back cannot hold the run.
void waitWhileUnitAttention(UpdateRun& run, DriveLink& drive);

}  // namespace romlift::update
