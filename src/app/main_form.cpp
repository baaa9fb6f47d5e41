#include "app/main_form.h"

#include "update/flash_procedure.h"
#include "update/identification.h"

namespace romlift::app {

MainForm::MainForm(update::UpdateRun& run, FormState& form) : run_(run), form_(form) {}

MainForm::~MainForm() {
  form_.setEventHandler(nullptr);
}

namespace {

// Set while the core sends commands to the drives; events that arrive meanwhile (the window
// answers messages between commands) find it set.
class BusyWhile {
 public:
  explicit BusyWhile(bool& busy) : busy_(busy), before_(busy) { busy_ = true; }
  ~BusyWhile() { busy_ = before_; }
  BusyWhile(const BusyWhile&) = delete;
  BusyWhile& operator=(const BusyWhile&) = delete;

 private:
  bool& busy_;
  bool before_;
};

}  // namespace

void MainForm::create() {
  form_.createForm();
  form_.setEventHandler(this);
  const BusyWhile busy(busy_);
  found_ = update::identifyDrives(run_);
}

// The choice is shown; the update queue stays as it is, so choosing a drive never redirects
// an update to a drive that was not judged.
void MainForm::onDriveChosen(int index) {
  const FormContent& shown = form_.content();
  if (driveWorkUnderWay() || !shown.driveListVisible || !shown.driveListEnabled) return;
  form_.driveItemChosen(index);
}

void MainForm::runUpdate() {
  const FormContent& shown = form_.content();
  if (!shown.controlPanelVisible || !shown.updateButtonEnabled) return;
  startUpdate();
}

void MainForm::startUpdate() {
  if (driveWorkUnderWay()) return;
  const BusyWhile busy(busy_);
  update::runUpdate(run_, found_);
}

void MainForm::onVersionFieldClicked() {
  ++versionClicks_;
  if (versionClicks_ == kVersionClicksToEnable && !run_.flashStarted) {
    form_.setUpdateButtonEnabled(true);
  }
}

void MainForm::onExitClicked() {
  const FormContent& shown = form_.content();
  if (driveWorkUnderWay() || !shown.controlPanelVisible || !shown.exitButtonEnabled) return;
  run_.host.endRun();
}

// The window's close box is the front end's to check; while commands are being sent nothing
// closes the run, and a close the procedure asks for itself is followed by its own end.
void MainForm::onFormClosed() {
  if (driveWorkUnderWay()) return;
  run_.host.endRun();
}

std::optional<std::int32_t> MainForm::onSessionEnded() {
  if (!sessionEnds_) return std::nullopt;
  return sessionEnds_();
}

// The timers drive nothing; Timer3 stops at its first tick once a drive is queued.
void MainForm::timerTick(FormTimer timer) {
  if (timer == FormTimer::timer3 && !found_.queue.empty() &&
      form_.content().timerEnabled(FormTimer::timer3)) {
    form_.setTimerEnabled(FormTimer::timer3, false);
  }
}

}  // namespace romlift::app
