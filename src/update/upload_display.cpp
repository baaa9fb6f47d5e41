#include "update/upload_display.h"

namespace romlift::update {

void prepareUploadDisplay(UpdateRun& run, const package::ProcessValues& values) {
  FormState& form = run.host.form();
  form.setProgressRange(0, static_cast<int>(values.commandTimeout));
  form.setStatusText(kStatusUpload);
}

}  // namespace romlift::update
