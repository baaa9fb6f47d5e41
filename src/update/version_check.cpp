/*
 * Sends VENDOR INQUIRY again and keeps only the answer part of the reply.
 */
#include "update/version_check.h"

namespace romlift::update {

std::optional<InquiryAnswer> rereadAnswer(DriveLink& drive) {
  return vendorInquiry(drive).answer;
}

}  // namespace romlift::update
