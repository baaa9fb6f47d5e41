// Whether the package's upload can be sent as it stands. A block size of 0, an upload with no
// whole block, or a range past the image area would send nothing sensible, or read past the
// image; a compressed package for a family that sends the image area as it stands, or an image
// without firmware, would wipe the drive. Such a package is refused before any drive is
// addressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "package/model_table.h"
#include "package/package.h"
#include "update/messages.h"

namespace romlift::update {

// The message that refuses the package, or nothing when its upload fits the family.
std::optional<Message> uploadFault(package::Family family, const package::ProcessValues& values);

// The message that refuses the image area in its form, or nothing. A compressed package's
// entries are judged once expanded (`blankImageFault`).
std::optional<Message> imageAreaFault(package::Family family, package::PackageForm packageForm,
                                      std::span<const std::uint8_t> imageArea);

// The message that refuses an image that holds no firmware, or nothing.
std::optional<Message> blankImageFault(std::span<const std::uint8_t> image);

}  // namespace romlift::update
