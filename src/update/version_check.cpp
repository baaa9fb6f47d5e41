#include "update/version_check.h"

#include "drive/answers.h"
#include "drive/commands.h"
#include "update/families.h"

namespace romlift::update {

bool rereadRevision(UpdateRun& run, bool threeDigit) {
  if (!vendorInquiry(run.transport)) return false;
  const std::array<char, 4> r = inquiryAnswer(run.transport).revision;
  run.driveVersionChar = r[1];
  run.driveVersionNumber = versionNumber(threeDigit, r[0], r[2], r[3]);
  return true;
}

Verdict judgeVersion(const UpdateRun& run, bool threeDigit, char familyChar) {
  if (!threeDigit && familyChar != run.packageVersionChar0) return Verdict::notMatching;
  if (run.driveVersionChar != run.packageVersionChar1) return Verdict::fits;
  if (run.packageVersionValue < run.driveVersionNumber) return Verdict::newer;
  if (run.packageVersionValue == run.driveVersionNumber) return Verdict::same;
  return Verdict::older;
}

}  // namespace romlift::update
