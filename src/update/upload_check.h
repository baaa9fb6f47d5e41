// Whether the package's upload can be sent as it stands. A block size of 0, an upload with no
// whole block, or a range past the image area would send nothing sensible, or read past the
// image, so such a package is refused before any drive is addressed.
#pragma once

#include <optional>

#include "package/package.h"
#include "update/families.h"
#include "update/messages.h"

namespace romlift::update {

// The message that refuses the package, or nothing when its upload fits the family.
std::optional<Message> uploadFault(Family family, const package::ProcessValues& values);

}  // namespace romlift::update
