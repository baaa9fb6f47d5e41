// Upload sequence of family D: two regions of the raw image in 8 KiB WRITE BUFFER blocks
// (mode 05h), after the package's identification block when it passed its tests.
#pragma once

#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

Step uploadFamilyD(UpdateRun& run, PackageReading& reading, DriveLink& drive);

}  // namespace romlift::update
