// The main window as the core keeps it: drive items, selection, panel mode, enables, progress,
// status and timers. Every change is recorded here and then passed to the Window seam, which
// only shows it; a decision reads this state, never a widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "seams/window.h"

namespace romlift {

class FormState {
 public:
  // `view` outlives the state.
  explicit FormState(Window& view) : view_(view) {}
  FormState(const FormState&) = delete;
  FormState& operator=(const FormState&) = delete;

  // What the form shows now.
  const FormContent& content() const { return content_; }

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

 private:
  int clampedPosition(int position) const;

  Window& view_;
  FormContent content_;
};

}  // namespace romlift
