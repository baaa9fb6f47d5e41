#include "update/version_check.h"

#include "drive/answers.h"
#include "drive/commands.h"

namespace romlift::update {

std::optional<Revision> rereadRevision(Transport& transport, bool threeDigit) {
  if (!vendorInquiry(transport)) return std::nullopt;
  return revisionOf(inquiryAnswer(transport), threeDigit);
}

}  // namespace romlift::update
