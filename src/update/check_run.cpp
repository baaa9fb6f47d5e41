#include "update/check_run.h"

#include <algorithm>

#include "update/families.h"
#include "update/messages.h"
#include "update/version_check.h"

namespace romlift::update {

namespace {

Verdict judge(UpdateRun& run, const Identification& found, std::uint8_t drive, bool threeDigit) {
  const DriveFacts& facts = run.driveFacts[drive];
  // A run that identification ended has released its drives.
  if (!facts.answered || run.host.runEnded()) return Verdict::notJudged;
  if (!facts.queued) return Verdict::notMatching;
  if (familyOf(run.package.modelName()) == Family::none) return Verdict::unsupportedModel;
  if (found.bootMode[drive]) return Verdict::bootMode;
  run.transport.currentDrive = drive;
  // The revision of another drive must not stand in for this one's.
  const std::optional<Revision> revision = rereadRevision(run.transport, threeDigit);
  if (!revision) return Verdict::notJudged;
  // Each drive is judged on its own family character.
  return judgeVersion(found, *revision, threeDigit, facts.familyChar);
}

}  // namespace

void checkDrives(UpdateRun& run, const Identification& found) {
  const bool threeDigit = inThreeDigitVersionGroup(run.package.modelName());
  for (std::uint8_t drive = 0; drive < run.drives.driveCount; ++drive) {
    run.driveFacts[drive].verdict = judge(run, found, drive, threeDigit);
  }
  const auto facts = std::span(run.driveFacts).first(run.drives.driveCount);
  const auto any = [&facts](auto test) {
    return std::any_of(facts.begin(), facts.end(),
                       [&test](const DriveFacts& f) { return f.verdict && test(*f.verdict); });
  };
  if (any(updatePending)) {
    run.host.setExitCode(kExitCheckUpdatePending);
  } else if (any([](Verdict v) {
               return v == Verdict::notJudged || v == Verdict::unsupportedModel;
             })) {
    run.host.setExitCode(kExitCheckNotJudged);
  } else {
    run.host.setExitCode(kExitNothingDone);
  }
}

}  // namespace romlift::update
