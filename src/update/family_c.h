// Upload sequence of family C: the image area as it stands, whatever form the package has, in
// whole UPLOAD BLOCKs, then PROGRAM FLASH with option bits 2 and 3 cleared.
#pragma once

#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

Step uploadFamilyC(UpdateRun& run, PackageReading& reading, DriveLink& drive);

}  // namespace romlift::update
