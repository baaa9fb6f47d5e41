// The second look at a queued drive before it is judged: its INQUIRY answer read once more, from
// the drive itself, right before anything that changes it, so that no answer read earlier or of
// another drive stands in for it.
#pragma once

#include <optional>

#include "drive/answers.h"
#include "drive/commands.h"

namespace romlift::update {

// The drive's VENDOR INQUIRY answer once more; nothing when the command failed. The judge looks
// at whether it is complete.
std::optional<InquiryAnswer> rereadAnswer(DriveLink& drive);

}  // namespace romlift::update
