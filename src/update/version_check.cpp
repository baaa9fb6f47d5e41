#include "update/version_check.h"

#include "drive/commands.h"

namespace romlift::update {

std::optional<Revision> rereadRevision(DriveLink& drive, bool threeDigit) {
  const Reply<InquiryAnswer> reply = vendorInquiry(drive);
  if (!reply.answer) return std::nullopt;
  return revisionOf(*reply.answer, threeDigit);
}

}  // namespace romlift::update
