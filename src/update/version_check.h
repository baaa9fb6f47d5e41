// The second look at a queued drive before it is judged: its revision read once more, from the
// drive itself, so that no revision read earlier or of another drive stands in for it.
#pragma once

#include <optional>

#include "drive/commands.h"
#include "update/judge.h"

namespace romlift::update {

// The drive's revision once more, from VENDOR INQUIRY; nothing when the command failed or its
// answer was short or held no revision.
std::optional<Revision> rereadRevision(DriveLink& drive, bool threeDigit);

}  // namespace romlift::update
