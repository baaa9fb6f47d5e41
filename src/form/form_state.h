// The main window as the core keeps it: drive items, selection, panel mode, enables, progress,
// status and timers. Every change is recorded here and then passed to the Window seam, which
// only shows it; a decision reads this state, never a widget.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace romlift {

class FormState {
 public:
  // `view` outlives the state.
  explicit FormState(Window& view) : view_(view) {}
  FormState(const FormState&) = delete;
  FormState& operator=(const FormState&) = delete;

  // --- What the front end does without a state to keep ----------------------------------------
  void setEventHandler(FormEvents* events) { view_.setEventHandler(events); }
  void processMessages() { view_.processMessages(); }
  void quit() { view_.quit(); }
  int messageBox(std::string_view text, std::optional<std::string_view> caption,
                 std::uint32_t flags) {
    return view_.messageBox(text, caption, flags);
  }
  void close() { view_.close(); }
  void focusDriveList() { view_.focusDriveList(); }

  // Builds the form and puts the state back to the form's loaded state.
  void createForm();

  // --- Changes: recorded, then shown ---------------------------------------------------------
  void setCaption(std::string_view caption);
  void setCloseBox(bool present);
  void addDriveItem(std::string_view text);
  // An index outside the list changes nothing.
  void setDriveItem(int index, std::string_view text);
  // As a drop-down list does: an index outside the list selects nothing.
  void selectDriveItem(int index);
  // The user chose `index` in the list the front end shows; nothing is sent back to it.
  void driveItemChosen(int index);
  void setDriveListVisible(bool visible);
  void setDriveListEnabled(bool enabled);
  void setControlPanelVisible(bool visible);
  void setUpdateButtonEnabled(bool enabled);
  void setExitButtonEnabled(bool enabled);
  void setPanelText(std::string_view text);
  void setUpdateText(std::string_view text);
  // As a progress bar does, the position stays inside the range.
  void setProgressRange(int minimum, int maximum);
  void setProgressPosition(int position);
  void setProgressEnabled(bool enabled);
  void setStatusText(std::string_view text);
  void setTimerEnabled(FormTimer timer, bool enabled);

  // --- The state -------------------------------------------------------------------------------
  const std::string& caption() const { return caption_; }
  bool closeBox() const { return closeBox_; }
  const std::vector<std::string>& driveItems() const { return driveItems_; }
  int selectedDriveItem() const { return selected_; }
  bool driveListVisible() const { return driveListVisible_; }
  bool driveListEnabled() const { return driveListEnabled_; }
  bool controlPanelVisible() const { return controlPanelVisible_; }
  bool updateButtonEnabled() const { return updateEnabled_; }
  bool exitButtonEnabled() const { return exitEnabled_; }
  const std::string& panelText() const { return panelText_; }
  const std::string& updateText() const { return updateText_; }
  int progressMinimum() const { return progressMin_; }
  int progressMaximum() const { return progressMax_; }
  int progressPosition() const { return progressPos_; }
  bool progressEnabled() const { return progressEnabled_; }
  const std::string& statusText() const { return status_; }
  bool timerEnabled(FormTimer timer) const;

 private:
  int clampedPosition(int position) const;

  Window& view_;
  std::string caption_;
  bool closeBox_ = true;
  std::vector<std::string> driveItems_;
  int selected_ = -1;
  bool driveListVisible_ = true;
  bool driveListEnabled_ = true;
  bool controlPanelVisible_ = false;
  bool updateEnabled_ = false;
  bool exitEnabled_ = true;
  std::string panelText_;
  std::string updateText_;
  int progressMin_ = 0;
  int progressMax_ = 100;
  int progressPos_ = 0;
  bool progressEnabled_ = true;
  std::string status_;
  std::array<bool, 3> timers_ = {true, true, true};
};

}  // namespace romlift
