// The judgement the flash procedure makes of a queued drive before its upload: its revision
// read once more, then its family character and version against the package's. A check-only
// run judges every queued drive the same way.
#pragma once

#include <cstdint>
#include <optional>

#include "drive/transport.h"
#include "update/drive_facts.h"
#include "update/identification.h"

namespace romlift::update {

// A drive's revision as the version test compares it: its second character, and its version
// number (see versionNumber).
struct Revision {
  char versionChar = 0;
  std::uint8_t number = 0;
};

// The drive's revision once more, from VENDOR INQUIRY; nothing when the drive did not answer.
std::optional<Revision> rereadRevision(Transport& transport, bool threeDigit);

// fits, older, same, newer or notMatching, from `revision` and the family character
// `familyChar`, against the package's version as identification read it.
Verdict judgeVersion(const Identification& found, const Revision& revision, bool threeDigit,
                     char familyChar);

}  // namespace romlift::update
