// The stop of the flash procedure: the close box comes back, the ASPI library is released and
// the application quits; nothing more is sent to any drive.
#pragma once

#include <string_view>

#include "update/update_run.h"

namespace romlift::update {

Step stop(UpdateRun& run);
// Shows `text` in a box without caption, then stops.
Step stopWithMessage(UpdateRun& run, std::string_view text);

}  // namespace romlift::update
