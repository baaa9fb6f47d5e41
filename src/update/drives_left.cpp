#include "update/drives_left.h"

#include "update/messages.h"

namespace romlift::update {

namespace {

bool leftWanting(const DriveFacts& facts) {
  return !facts.completed && facts.verdict && updatePending(*facts.verdict);
}

// A queued drive the run ended before has not been judged on its answers of now either.
bool neverJudged(const DriveFacts& facts) {
  if (facts.verdict) {
    return *facts.verdict == Verdict::notJudged || *facts.verdict == Verdict::unsupportedModel;
  }
  return facts.queued || !facts.answered || !facts.notQueued ||
         leavesDriveUnjudged(*facts.notQueued);
}

}  // namespace

std::optional<std::int32_t> codeForDrivesLeft(const UpdateRun& run) {
  const auto facts = std::span(run.driveFacts).first(run.drives.driveCount);
  bool unjudged = run.drives.passedOver > 0;
  for (const DriveFacts& drive : facts) {
    if (leftWanting(drive)) return kExitCheckUpdatePending;
    unjudged = unjudged || neverJudged(drive);
  }
  if (unjudged) return kExitCheckNotJudged;
  return std::nullopt;
}

}  // namespace romlift::update
