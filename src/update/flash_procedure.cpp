#include "update/flash_procedure.h"

#include <optional>

#include "update/completion.h"
#include "update/families.h"
#include "update/stop.h"
#include "update/upload_sequence.h"
#include "update/version_check.h"

namespace romlift::update {

namespace {

// The family character and version checks; stopped when they refuse the drive. Each drive is
// judged on its own family character, so a drive of another family that identification read
// after it never stops the update of a drive the package fits.
Step checkDrive(UpdateRun& run, const Identification& found, const Revision& revision,
                std::uint8_t drive, bool threeDigit) {
  const Verdict verdict =
      judgeVersion(found, revision, threeDigit, run.driveFacts[drive].familyChar);
  run.driveFacts[drive].verdict = verdict;
  if (verdict == Verdict::notMatching) return endWith(run.host, Message::familyMismatch);
  std::optional<Message> question;
  if (verdict == Verdict::newer) {
    question = Message::olderFirmware;
  } else if (verdict == Verdict::same) {
    question = Message::sameFirmware;
  }
  if (question && !confirm(run.host, *question)) return Step::stopped;
  return Step::done;
}

// A stop request (a console's SIGTERM, SIGINT or SIGHUP) is held while a drive is updated and
// honoured before the next one: the run ends without touching another drive and without the
// restart. A drive updated before it needs the restart all the same, and its code says so.
bool stopOnRequest(UpdateRun& run, bool driveUpdated) {
  if (!run.host.system().stopRequested()) return false;
  if (driveUpdated) run.host.setExitCode(*messageRow(Message::restart).exitCode);
  endWith(run.host, Message::stopRequested);
  return true;
}

}  // namespace

void bbFlashClick(UpdateRun& run, Identification& found) {
  if (run.flashStarted) return;
  run.flashStarted = true;
  FormState& form = run.host.form();
  run.host.lockWindow();

  if (found.queue.empty()) {
    endWith(run.host, Message::noMatch);
    return;
  }

  const std::string_view model = run.package.modelName();
  const bool threeDigit = inThreeDigitVersionGroup(model);
  // A drive that does not answer the second look is judged on the revision read before it.
  Revision revision{found.driveVersionChar, 0};
  for (bool first = true; !found.queue.empty(); first = false) {
    if (stopOnRequest(run, !first)) return;
    form.setProgressEnabled(true);
    const std::uint8_t drive = found.queue.takeLast();
    form.selectDriveItem(drive);
    run.transport.currentDrive = drive;

    if (const std::optional<Revision> reread = rereadRevision(run.transport, threeDigit)) {
      revision = *reread;
    }
    if (found.bootMode[drive]) {
      run.driveFacts[drive].verdict = Verdict::bootMode;
    } else if (checkDrive(run, found, revision, drive, threeDigit) == Step::stopped) {
      return;
    }

    const UploadSequence upload = uploadSequenceFor(familyOf(model));
    if (upload == nullptr) {
      // Nothing was sent; the close box lets the user leave, with the exit code as it is.
      run.driveFacts[drive].verdict = Verdict::unsupportedModel;
      endWith(run.host, Message::unsupportedModel);
      return;
    }
    run.driveFacts[drive].uploadStarted = true;
    if (upload(run, found.package) == Step::stopped) return;
    if (completeDrive(run) == Step::stopped) return;
  }
  if (stopOnRequest(run, true)) return;
  finalPrompt(run);
}

}  // namespace romlift::update
