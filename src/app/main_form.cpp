#include "app/main_form.h"

#include "update/flash_procedure.h"
#include "update/identification.h"

namespace romlift::app {

MainForm::MainForm(update::UpdateRun& run, FormState& form) : run_(run), form_(form) {}

MainForm::~MainForm() {
  form_.setEventHandler(nullptr);
}

void MainForm::create() {
  form_.createForm();
  form_.setEventHandler(this);
  found_ = update::identifyDrives(run_);
}

// The choice is shown; the update queue stays as it is, so choosing a drive never redirects
// an update to a drive that was not judged.
void MainForm::onDriveChosen(int index) {
  form_.driveItemChosen(index);
}

void MainForm::runUpdate() {
  update::runUpdate(run_, found_);
}

void MainForm::onVersionFieldClicked() {
  ++versionClicks_;
  if (versionClicks_ == kVersionClicksToEnable && !run_.flashStarted) {
    form_.setUpdateButtonEnabled(true);
  }
}

void MainForm::onExitClicked() {
  run_.host.endRun();
}

void MainForm::onFormClosed() {
  run_.host.endRun();
}

// The timers drive nothing; Timer3 stops at its first tick once a drive is queued.
void MainForm::timerTick(FormTimer timer) {
  if (timer == FormTimer::timer3 && !found_.queue.empty() &&
      form_.content().timerEnabled(FormTimer::timer3)) {
    form_.setTimerEnabled(FormTimer::timer3, false);
  }
}

}  // namespace romlift::app
