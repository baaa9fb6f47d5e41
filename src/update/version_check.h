// The judgement the flash procedure makes of a queued drive before its upload: its revision
// read once more, then its family character and version against the package's. A check-only
// run judges every queued drive the same way.
#pragma once

#include "update/drive_facts.h"
#include "update/update_run.h"

namespace romlift::update {

// The drive's revision once more, from VENDOR INQUIRY; a failure keeps the values as they were
// and answers false.
bool rereadRevision(UpdateRun& run, bool threeDigit);

// fits, older, same, newer or notMatching, from the revision read last and the family
// character `familyChar`.
Verdict judgeVersion(const UpdateRun& run, bool threeDigit, char familyChar);

}  // namespace romlift::update
