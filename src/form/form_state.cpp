/*
 * Keeps the main window's content as FormContent and mirrors changes to the Window view: each
 * setter records the value, then passes it on. Drive list indices are checked against the recorded
 * items, and progress positions are clamped into the recorded range.
 */
#include "form/form_state.h"

#include <algorithm>
#include <cstddef>

namespace romlift {

void FormState::createForm() {
  view_.createForm();
  // Reset after the view is built, so items and values recorded before are dropped.
  content_ = FormContent{};
}

void FormState::setCaption(std::string_view caption) {
  content_.caption = caption;
  view_.setCaption(caption);
}

void FormState::setCloseBox(bool present) {
  content_.closeBox = present;
  view_.setCloseBox(present);
}

void FormState::addDriveItem(std::string_view text) {
  content_.driveItems.emplace_back(text);
  view_.addDriveItem(text);
}

void FormState::setDriveItem(int index, std::string_view text) {
  // An out-of-range index returns before either the state or the view changes, so the recorded
  // list and the shown one keep the same items.
  if (index < 0 || static_cast<std::size_t>(index) >= content_.driveItems.size()) return;
  content_.driveItems[static_cast<std::size_t>(index)] = text;
  view_.setDriveItem(index, text);
}

void FormState::selectDriveItem(int index) {
  // The state records -1 for an index outside the list, while the view is still passed the raw
  // index.
  driveItemChosen(index);
  view_.selectDriveItem(index);
}

void FormState::driveItemChosen(int index) {
  const bool inList = index >= 0 && static_cast<std::size_t>(index) < content_.driveItems.size();
  content_.selectedDriveItem = inList ? index : -1;
}

void FormState::setDriveListVisible(bool visible) {
  content_.driveListVisible = visible;
  view_.setDriveListVisible(visible);
}

void FormState::setDriveListEnabled(bool enabled) {
  content_.driveListEnabled = enabled;
  view_.setDriveListEnabled(enabled);
}

void FormState::setControlPanelVisible(bool visible) {
  content_.controlPanelVisible = visible;
  view_.setControlPanelVisible(visible);
}

void FormState::setUpdateButtonEnabled(bool enabled) {
  content_.updateButtonEnabled = enabled;
  view_.setUpdateButtonEnabled(enabled);
}

void FormState::setExitButtonEnabled(bool enabled) {
  content_.exitButtonEnabled = enabled;
  view_.setExitButtonEnabled(enabled);
}

void FormState::setPanelText(std::string_view text) {
  content_.panelText = text;
  view_.setPanelText(text);
}

void FormState::setUpdateText(std::string_view text) {
  content_.updateText = text;
  view_.setUpdateText(text);
}

void FormState::setProgressRange(int minimum, int maximum) {
  content_.progressMinimum = minimum;
  content_.progressMaximum = maximum;
  // A new range can leave the old position outside it, so the position is clamped again; the view
  // gets the bounds unchanged.
  content_.progressPosition = clampedPosition(content_.progressPosition);
  view_.setProgressRange(minimum, maximum);
}

void FormState::setProgressPosition(int position) {
  content_.progressPosition = clampedPosition(position);
  // Only the recorded position is clamped; the view is passed the raw value.
  view_.setProgressPosition(position);
}

void FormState::setProgressEnabled(bool enabled) {
  content_.progressEnabled = enabled;
  view_.setProgressEnabled(enabled);
}

void FormState::setStatusText(std::string_view text) {
  content_.statusText = text;
  view_.setStatusText(text);
}

void FormState::setTimerEnabled(FormTimer timer, bool enabled) {
  content_.timers[static_cast<std::size_t>(timer)] = enabled;
  view_.setTimerEnabled(timer, enabled);
}

int FormState::clampedPosition(int position) const {
  const int minimum = content_.progressMinimum;
  // The upper bound is raised to the minimum when the maximum lies below it, so std::clamp never
  // gets hi < lo; with range 10..5, every position becomes 10.
  return std::clamp(position, minimum, std::max(minimum, content_.progressMaximum));
}

}  // namespace romlift
