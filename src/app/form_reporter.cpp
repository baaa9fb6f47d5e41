/*
 * Turns each event of an update into changes on the main form, and for a few events into calls on
 * the shell. uploadStarted and driveBack bracket a drive write by telling the shell that it
 * started and ended. Progress is scaled to the form's current progressMaximum, so the range set in
 * uploadStarted governs the later progressAt and longWaitSecond steps. longWaitEnded shows a box
 * only when the wait timed out.
 */
#include "app/form_reporter.h"

#include <algorithm>
#include <string>

#include "seams/window.h"

namespace romlift::app {

namespace {

std::string upperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) {
    // Only a–z are raised; every other byte is kept as it is.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  });
  return result;
}

}  // namespace

void FormReporter::packageShown(std::string_view caption, std::string_view version) {
  form_.setCaption(caption);
  form_.setUpdateText(version);
  form_.setUpdateText(upperAscii(version));
  // The button is enabled only when the text the form now holds is non-empty; an empty version
  // leaves the button as it was.
  if (!form_.content().updateText.empty()) form_.setUpdateButtonEnabled(true);
}

void FormReporter::noDriveFound() {
  form_.setDriveListVisible(false);
  form_.setControlPanelVisible(false);
}

void FormReporter::driveListStarted() {
  form_.selectDriveItem(-1);
}

void FormReporter::driveListed(std::string_view text) {
  form_.addDriveItem(text);
}

void FormReporter::noneCompatible(std::string_view text) {
  // With no compatible drive, the first item is selected and the control panel is hidden behind
  // the panel text.
  form_.selectDriveItem(0);
  form_.setControlPanelVisible(false);
  form_.setPanelText(text);
}

void FormReporter::driveOffered(std::uint8_t drive) {
  form_.selectDriveItem(drive);
  form_.setControlPanelVisible(true);
}

void FormReporter::driveUpdateStarted(std::uint8_t drive) {
  form_.setProgressEnabled(true);
  form_.selectDriveItem(drive);
}

// No command of the upload has changed the drive yet: every family starts here.
void FormReporter::uploadStarted(int steps) {
  shell_.driveWriteStarted();
  form_.setProgressRange(0, steps);
  form_.setStatusText(kStatusUpload);
}

void FormReporter::progressAt(int numerator, int denominator) {
  // The scaling uses int arithmetic with truncation: a maximum of 100 and 3 of 8 give 300 / 8 =
  // 37. The denominator must be non-zero.
  form_.setProgressPosition(form_.content().progressMaximum * numerator / denominator);
}

void FormReporter::driveReloaded() {
  // After a reload the bar is shown full, whatever the last fraction was.
  form_.setProgressPosition(form_.content().progressMaximum);
  form_.setStatusText(kStatusSuccessful);
}

void FormReporter::driveBack(std::uint8_t drive, std::string_view identity) {
  shell_.driveWriteEnded();
  form_.setDriveItem(drive, identity);
  form_.selectDriveItem(drive);
  form_.focusDriveList();
}

void FormReporter::commandEnded() {
  form_.processMessages();
}

void FormReporter::longWaitStarted() {
  form_.setStatusText(kStatusUpdate);
}

void FormReporter::longWaitSecond() {
  const FormContent& content = form_.content();
  // Each second advances the bar one step until it reaches the maximum, then puts it back to the
  // minimum, so a wait longer than the range cycles the bar; with a range of 0..10, position 10
  // goes to 0. The long-wait text is set only on steps that advance.
  if (content.progressPosition < content.progressMaximum) {
    form_.setProgressPosition(content.progressPosition + 1);
    form_.setStatusText(kStatusLongWait);
  } else {
    form_.setProgressPosition(content.progressMinimum);
  }
  // The form handles its pending messages once per second while the wait lasts.
  form_.processMessages();
}

void FormReporter::longWaitEnded(bool timedOut) {
  form_.setStatusText(kStatusReload);
  form_.setProgressEnabled(false);
  // The status text and the disabled bar are set in either case; only a timeout adds the OK box.
  if (timedOut) shell_.messageBox(kTimeOutText, kTimeOutCaption, kMbOk);
}

void FormReporter::timeoutNotSet() {
  form_.setStatusText(kStatusTimeoutFail);
}

}  // namespace romlift::app
