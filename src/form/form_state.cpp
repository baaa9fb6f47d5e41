#include "form/form_state.h"

#include <algorithm>

#include "romlift/product.h"

namespace romlift {

namespace {

std::size_t timerIndex(FormTimer timer) {
  return static_cast<std::size_t>(timer);
}

}  // namespace

void FormState::createForm() {
  view_.createForm();
  caption_ = ROMLIFT_DESIGN_CAPTION;
  driveItems_.clear();
  selected_ = -1;
  closeBox_ = true;
  driveListVisible_ = true;
  driveListEnabled_ = true;
  controlPanelVisible_ = false;
  updateEnabled_ = false;
  exitEnabled_ = true;
  panelText_ = kLoadedPanelText;
  updateText_.clear();
  progressMin_ = 0;
  progressMax_ = 100;
  progressPos_ = 0;
  progressEnabled_ = true;
  status_.clear();
  timers_ = {true, true, true};
}

void FormState::setCaption(std::string_view caption) {
  caption_ = caption;
  view_.setCaption(caption);
}

void FormState::setCloseBox(bool present) {
  closeBox_ = present;
  view_.setCloseBox(present);
}

void FormState::addDriveItem(std::string_view text) {
  driveItems_.emplace_back(text);
  view_.addDriveItem(text);
}

void FormState::setDriveItem(int index, std::string_view text) {
  if (index < 0 || static_cast<std::size_t>(index) >= driveItems_.size()) return;
  driveItems_[static_cast<std::size_t>(index)] = text;
  view_.setDriveItem(index, text);
}

void FormState::selectDriveItem(int index) {
  driveItemChosen(index);
  view_.selectDriveItem(index);
}

void FormState::driveItemChosen(int index) {
  const bool inList = index >= 0 && static_cast<std::size_t>(index) < driveItems_.size();
  selected_ = inList ? index : -1;
}

void FormState::setDriveListVisible(bool visible) {
  driveListVisible_ = visible;
  view_.setDriveListVisible(visible);
}

void FormState::setDriveListEnabled(bool enabled) {
  driveListEnabled_ = enabled;
  view_.setDriveListEnabled(enabled);
}

void FormState::setControlPanelVisible(bool visible) {
  controlPanelVisible_ = visible;
  view_.setControlPanelVisible(visible);
}

void FormState::setUpdateButtonEnabled(bool enabled) {
  updateEnabled_ = enabled;
  view_.setUpdateButtonEnabled(enabled);
}

void FormState::setExitButtonEnabled(bool enabled) {
  exitEnabled_ = enabled;
  view_.setExitButtonEnabled(enabled);
}

void FormState::setPanelText(std::string_view text) {
  panelText_ = text;
  view_.setPanelText(text);
}

void FormState::setUpdateText(std::string_view text) {
  updateText_ = text;
  view_.setUpdateText(text);
}

void FormState::setProgressRange(int minimum, int maximum) {
  progressMin_ = minimum;
  progressMax_ = maximum;
  progressPos_ = clampedPosition(progressPos_);
  view_.setProgressRange(minimum, maximum);
}

void FormState::setProgressPosition(int position) {
  progressPos_ = clampedPosition(position);
  view_.setProgressPosition(position);
}

void FormState::setProgressEnabled(bool enabled) {
  progressEnabled_ = enabled;
  view_.setProgressEnabled(enabled);
}

void FormState::setStatusText(std::string_view text) {
  status_ = text;
  view_.setStatusText(text);
}

void FormState::setTimerEnabled(FormTimer timer, bool enabled) {
  timers_[timerIndex(timer)] = enabled;
  view_.setTimerEnabled(timer, enabled);
}

bool FormState::timerEnabled(FormTimer timer) const {
  return timers_[timerIndex(timer)];
}

int FormState::clampedPosition(int position) const {
  return std::clamp(position, progressMin_, std::max(progressMin_, progressMax_));
}

}  // namespace romlift
