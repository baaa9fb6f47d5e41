// Upload sequence of family B: first, when the option bits ask for it, the second region of
// the image (1A0000h-1DFFFFh) to drive addresses from 0 on, programmed with option 0Ch; then
// the main image, always 1A0000h bytes from uploadStart, programmed with option bits 2 and 3
// cleared. A package of 40000h bytes holds the second region alone; it changes flashOptions
// and regionOnly for the rest of the run.
#pragma once

#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

Step uploadFamilyB(UpdateRun& run, PackageReading& reading, DriveLink& drive);

}  // namespace romlift::update
