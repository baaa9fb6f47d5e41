// What a run left undone, as its exit code says it to a caller who saw no box: a run that ended
// while a drive still wanted the package, or with a drive never judged, did not leave the
// machine as "nothing to do".
#pragma once

#include <cstdint>
#include <optional>

#include "update/update_run.h"

namespace romlift::update {

// kExitCheckUpdatePending when a drive judged to want the package (it fits, runs an older version
// or waits in boot mode) was left without it; else kExitCheckNotJudged when a drive was never
// judged (it did not answer, a vendor command failed, the drive table could not hold it, the
// package's model is outside every family, the run ended before it reached the drive); else
// none.
std::optional<std::int32_t> codeForDrivesLeft(const UpdateRun& run);

}  // namespace romlift::update
