#include "update/version_check.h"

#include "drive/answers.h"
#include "drive/commands.h"
#include "update/families.h"

namespace romlift::update {

std::optional<Revision> rereadRevision(Transport& transport, bool threeDigit) {
  if (!vendorInquiry(transport)) return std::nullopt;
  const std::array<char, 4> r = inquiryAnswer(transport).revision;
  return Revision{r[1], versionNumber(threeDigit, r[0], r[2], r[3])};
}

Verdict judgeVersion(const Identification& found, const Revision& revision, bool threeDigit,
                     char familyChar) {
  if (!threeDigit && familyChar != found.packageVersionChar0) return Verdict::notMatching;
  if (revision.versionChar != found.packageVersionChar1) return Verdict::fits;
  if (found.packageVersionValue < revision.number) return Verdict::newer;
  if (found.packageVersionValue == revision.number) return Verdict::same;
  return Verdict::older;
}

}  // namespace romlift::update
