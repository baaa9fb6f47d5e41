// Upload sequence of family E: the image in package-sized WRITE BUFFER blocks (mode 06h)
// between an opening mode-01h and a closing mode-07h command, after a one-block boot step for
// the model that asks for it.
#pragma once

#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

Step uploadFamilyE(UpdateRun& run, PackageReading& reading, DriveLink& drive);

}  // namespace romlift::update
