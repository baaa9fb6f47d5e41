// Why identification left a drive out of the update queue. An unattended run that queued no
// drive names each drive's reason, so the caller learns why nothing was done.
#pragma once

#include <cstdint>
#include <string_view>

namespace romlift::update {

enum class NotQueued : std::uint8_t {
  noVendorAnswer,       // neither the vendor probe nor the identification source test answered
  vendorCommandFailed,  // a vendor command failed without the drive saying it does not know it
  noInquiry,            // INQUIRY failed or answered short, so the drive could not be judged
  notCdDvd,             // INQUIRY byte 0 names another kind of device: it gets no vendor command
  otherFamily,          // the family character differs from the package's
  noPackageEntry,       // the compressed package has no entry for the drive's values
  identificationIds,    // the package's identification values do not fit the drive's
};

std::string_view notQueuedText(NotQueued reason);

// The reasons that say nothing of whether the package fits the drive: it could not be judged.
bool leavesDriveUnjudged(NotQueued reason);

}  // namespace romlift::update
