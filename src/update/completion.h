// What follows a drive's upload: the wait for the drive to come back on its new firmware and
// its renewed list entry; after the last drive, the restart question.
#pragma once

#include "update/update_run.h"

namespace romlift::update {

// The drive's completion; stopped when the drive no longer answers.
Step completeDrive(UpdateRun& run, std::uint8_t index, DriveLink& drive);

// The restart question after the last drive. Yes: exit code 3010, the ASPI library file in the
// current directory deleted, and (unless "/norestart") the shutdown privilege and a forced
// restart requested. Either answer ends the run.
void finalPrompt(UpdateRun& run);

}  // namespace romlift::update
