// Upload sequence of family A: the image (or the drive's expanded package entry) in whole
// UPLOAD BLOCKs, then PROGRAM FLASH with the package's option byte as it stands. A failed
// programming is forgiven when the drive already reports the new firmware.
#pragma once

#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

Step uploadFamilyA(UpdateRun& run, PackageReading& reading, DriveLink& drive);

}  // namespace romlift::update
