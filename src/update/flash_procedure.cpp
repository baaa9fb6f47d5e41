#include "update/flash_procedure.h"

#include <optional>

#include "drive/answers.h"
#include "drive/commands.h"
#include "update/completion.h"
#include "update/families.h"
#include "update/stop.h"
#include "update/upload_sequence.h"

namespace romlift::update {

namespace {

// The drive's revision once more, from VENDOR INQUIRY; a failure keeps the values as they were.
void rereadRevision(UpdateRun& run, bool threeDigit) {
  if (!vendorInquiry(run.transport)) return;
  const std::array<char, 4> r = inquiryAnswer(run.transport).revision;
  run.driveVersionChar = r[1];
  run.driveVersionNumber = versionNumber(threeDigit, r[0], r[2], r[3]);
}

// The family character and version checks; stopped when they refuse the drive.
Step checkDrive(UpdateRun& run, bool threeDigit) {
  if (!threeDigit && run.driveFamilyChar != run.packageVersionChar0) {
    return endWith(run.host, Message::familyMismatch);
  }
  if (run.driveVersionChar != run.packageVersionChar1) return Step::done;
  std::optional<Message> question;
  if (run.packageVersionValue < run.driveVersionNumber) {
    question = Message::olderFirmware;
  } else if (run.packageVersionValue == run.driveVersionNumber) {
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

void bbFlashClick(UpdateRun& run) {
  if (run.flashStarted) return;
  run.flashStarted = true;
  Window& window = run.host.window();
  run.host.lockWindow();

  if (run.matchCount == 0) {
    endWith(run.host, Message::noMatch);
    return;
  }

  const std::string_view model = run.package.modelName();
  const bool threeDigit = inThreeDigitVersionGroup(model);
  const int drives = run.matchCount;
  for (int n = 0; n < drives; ++n) {
    if (stopOnRequest(run, n > 0)) return;
    window.setProgressEnabled(true);
    const std::uint8_t drive = run.matchList[--run.matchCount];
    window.selectDriveItem(drive);
    run.transport.currentDrive = drive;

    rereadRevision(run, threeDigit);
    if (!run.bootMode[drive] && checkDrive(run, threeDigit) == Step::stopped) return;

    const UploadSequence upload = uploadSequenceFor(familyOf(model));
    if (upload == nullptr) {
      // Nothing was sent; the close box lets the user leave, with the exit code as it is.
      endWith(run.host, Message::unsupportedModel);
      return;
    }
    if (upload(run) == Step::stopped) return;
    if (completeDrive(run) == Step::stopped) return;
  }
  if (stopOnRequest(run, true)) return;
  finalPrompt(run);
}

}  // namespace romlift::update
