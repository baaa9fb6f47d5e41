#include "update/flash_procedure.h"

#include <optional>

#include "update/completion.h"
#include "update/judge.h"
#include "update/stop.h"
#include "update/stop_request.h"
#include "update/upload_sequence.h"
#include "update/version_check.h"

namespace romlift::update {

namespace {

// Whether the upload goes to a drive with this verdict, after its question where it has one.
// A refusal has ended the run.
bool uploadGoesAhead(UpdateRun& run, Verdict verdict) {
  std::optional<Message> refusal;
  std::optional<Message> question;
  switch (verdict) {
    case Verdict::fits:
    case Verdict::older:
    case Verdict::bootMode:
      return true;
    case Verdict::newer:
      question = Message::olderFirmware;
      break;
    case Verdict::same:
      question = Message::sameFirmware;
      break;
    case Verdict::notMatching:
      refusal = Message::familyMismatch;
      break;
    case Verdict::notJudged:
      refusal = Message::notJudged;
      break;
    case Verdict::unsupportedModel:
      refusal = Message::unsupportedModel;
      break;
  }
  if (refusal) {
    keepUpdateCode(run);
    endWith(run.host, *refusal);
    return false;
  }
  if (confirm(run.host, *question)) return true;
  keepUpdateCode(run);
  return false;
}

}  // namespace

void runUpdate(UpdateRun& run, Identification& found) {
  if (run.flashStarted) return;
  run.flashStarted = true;
  run.host.lockWindow();

  if (found.queue.empty()) {
    endWith(run.host, Message::noMatch);
    return;
  }

  const PackageFacts package = packageFactsOf(run.package);
  while (!found.queue.empty()) {
    if (stopOnRequest(run)) return;
    const std::uint8_t drive = found.queue.takeLast();
    run.reporter.driveUpdateStarted(drive);
    run.updatingDrive = drive;
    DriveLink link = run.link(drive);

    // Each drive, boot mode included, is judged on what it answers now; a drive whose answer
    // fails, is short or is another drive's gets nothing.
    DriveFacts& facts = run.driveFacts[drive];
    facts.verdict = judge(facts, rereadAnswer(link), package);
    if (!uploadGoesAhead(run, *facts.verdict)) return;
    // A request that came in while the drive was read again or its question waited is honoured
    // before the drive's first changing command; once that is sent, the upload goes to its end.
    if (stopOnRequest(run)) return;

    const UploadSequence upload = uploadSequenceFor(package.rules.family);
    if (upload == nullptr) {
      keepUpdateCode(run);
      endWith(run.host, Message::unsupportedModel);
      return;
    }
    facts.uploadStarted = true;
    facts.updateStartedMs = run.host.system().nowMs();
    Step step = upload(run, found.package, link);
    if (step == Step::done) step = completeDrive(run, drive, link);
    facts.updateEndedMs = run.host.system().nowMs();
    if (step == Step::stopped) return;
  }
  if (stopOnRequest(run)) return;
  finalPrompt(run);
}

}  // namespace romlift::update
