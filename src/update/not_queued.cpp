/*
 * Turns the reason a drive was left out of the queue into the phrase an unattended run prints, and
 * separates the reasons that could not judge the drive from the rest.
 */
#include "update/not_queued.h"

namespace romlift::update {

std::string_view notQueuedText(NotQueued reason) {
  switch (reason) {
    case NotQueued::noVendorAnswer:
      return "it does not answer the maker's vendor commands";
    case NotQueued::vendorCommandFailed:
      return "a vendor command failed (the drive was not ready or did not answer), so it could "
             "not be judged";
    case NotQueued::noInquiry:
      return "it did not answer INQUIRY, so its family could not be checked";
    case NotQueued::notCdDvd:
      return "it is not a CD/DVD device";
    case NotQueued::otherFamily:
      return "it belongs to another drive family than the package";
    case NotQueued::noPackageEntry:
      return "the package has no entry for its identification values";
    case NotQueued::identificationIds:
      return "the package's identification values do not fit the drive";
  }
  // Reached only by a value outside the enumeration, and yields an empty text.
  return {};
}

bool leavesDriveUnjudged(NotQueued reason) {
  // Every other reason, noVendorAnswer included, is a finding about the drive itself.
  return reason == NotQueued::vendorCommandFailed || reason == NotQueued::noInquiry;
}

}  // namespace romlift::update
