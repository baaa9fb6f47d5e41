// Why identification left a drive out of the update queue. An unattended run that queued no
// drive names each drive's reason, so the caller learns why nothing was done.
#pragma once

#include <cstdint>
#include <string_view>

namespace romlift::update {

enum class NotQueued : std::uint8_t {
  noVendorAnswer,     // neither the vendor probe nor the identification source test answered
  noInquiry,          // INQUIRY failed, so the family character could not be judged
  otherFamily,        // the family character differs from the package's
  noPackageEntry,     // the compressed package has no entry for the drive's values
  identificationIds,  // the package's identification values do not fit the drive's
};

std::string_view notQueuedText(NotQueued reason);

}  // namespace romlift::update
