// The family choice: the upload sequence for the package's model, by the family table.
#pragma once

#include "package/model_table.h"
#include "update/package_reading.h"
#include "update/update_run.h"

namespace romlift::update {

using UploadSequence = Step (*)(UpdateRun& run, PackageReading& reading, DriveLink& drive);

// The sequence of `family`; null when the program carries none for it.
UploadSequence uploadSequenceFor(package::Family family);

}  // namespace romlift::update
