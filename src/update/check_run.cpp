#include "update/check_run.h"

#include <algorithm>

#include "update/judge.h"
#include "update/messages.h"
#include "update/version_check.h"

namespace romlift::update {

namespace {

Verdict judgeDrive(UpdateRun& run, const PackageFacts& package, std::uint8_t drive) {
  const DriveFacts& facts = run.driveFacts[drive];
  // A run that identification ended has released its drives.
  if (run.host.runEnded()) return Verdict::notJudged;
  // Only a drive the judge would look at again is asked once more.
  std::optional<InquiryAnswer> reread;
  if (facts.answered && facts.queued && package.rules.family != package::Family::none) {
    DriveLink link = run.link(drive);
    reread = rereadAnswer(link);
  }
  return judge(facts, reread, package);
}

}  // namespace

void checkDrives(UpdateRun& run, const Identification&) {
  const PackageFacts package = packageFactsOf(run.package);
  for (std::uint8_t drive = 0; drive < run.drives.driveCount; ++drive) {
    run.driveFacts[drive].verdict = judgeDrive(run, package, drive);
  }
  const auto facts = std::span(run.driveFacts).first(run.drives.driveCount);
  const auto any = [&facts](auto test) {
    return std::any_of(facts.begin(), facts.end(),
                       [&test](const DriveFacts& f) { return f.verdict && test(*f.verdict); });
  };
  if (any(updatePending)) {
    run.host.setExitCode(kExitCheckUpdatePending);
  } else if (run.drives.passedOver > 0 || any([](Verdict v) {
               return v == Verdict::notJudged || v == Verdict::unsupportedModel;
             })) {
    // Drives the drive table could not hold were never judged either.
    run.host.setExitCode(kExitCheckNotJudged);
  } else {
    run.host.setExitCode(kExitNothingDone);
  }
}

}  // namespace romlift::update
