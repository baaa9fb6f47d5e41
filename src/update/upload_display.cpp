/*
 * Sizes the upload's progress in steps equal to the package's command time-out.
 */
#include "update/upload_display.h"

namespace romlift::update {

void prepareUploadDisplay(UpdateRun& run, const package::ProcessValues& values) {
  run.reporter.uploadStarted(static_cast<int>(values.commandTimeout));
}

}  // namespace romlift::update
