#include "app/main_form.h"

#include "update/flash_procedure.h"
#include "update/identification.h"

namespace romlift::app {

MainForm::MainForm(update::UpdateRun& run) : run_(run), form_(run.host.form()) {}

MainForm::~MainForm() {
  form_.setEventHandler(nullptr);
}

void MainForm::create() {
  form_.createForm();
  form_.setEventHandler(this);
  found_ = update::identifyDrives(run_);
}

// The selection chooses the drive later commands address; the update queue stays as it is.
// While an update runs the drive belongs to it.
void MainForm::onDriveChosen(int index) {
  form_.driveItemChosen(index);
  if (run_.flashStarted) return;
  const int item = form_.content().selectedDriveItem;
  if (item >= 0 && item < run_.drives.driveCount) {
    run_.transport.currentDrive = static_cast<std::uint8_t>(item);
  }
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
