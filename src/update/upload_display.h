// What the window shows while an upload runs: the progress bar measured against the package's
// command time-out, and the status text.
#pragma once

#include <string_view>

#include "package/package.h"
#include "update/update_run.h"

namespace romlift::update {

inline constexpr std::string_view kStatusUpload = "Upload...";

// Progress bar from 0 to commandTimeout (its position stays) and "Upload...".
void prepareUploadDisplay(UpdateRun& run, const package::ProcessValues& values);

}  // namespace romlift::update
