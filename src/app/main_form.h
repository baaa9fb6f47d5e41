// The window logic of the main form: its construction runs identification, and its events
// lead to the flash procedure, a drive choice or the end of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "form/form_state.h"
#include "seams/window.h"
#include "update/identification.h"
#include "update/update_run.h"

namespace romlift::app {

// Clicks on the version field that enable Update when the package left it disabled.
inline constexpr std::uint8_t kVersionClicksToEnable = 5;

class MainForm final : public FormEvents {
 public:
  // Both outlive the form.
  MainForm(update::UpdateRun& run, FormState& form);
  ~MainForm() override;
  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

  // Builds the form in its loaded state and runs identification before it shows.
  void create();
  // What identification found; the flash procedure takes the queued drives out of it.
  update::Identification& identification() { return found_; }
  const update::Identification& identification() const { return found_; }

  void onDriveChosen(int index) override;
  // Update's click: starts the update when the button can be used now.
  void runUpdate() override;
  // The update as an unattended run starts it itself, with no button in between.
  void startUpdate();
  void onVersionFieldClicked() override;
  void onExitClicked() override;
  void onFormClosed() override;
  void timerTick(FormTimer timer) override;
  std::optional<std::int32_t> onSessionEnded() override;

  // What the end of the session does: records the run and answers the code to end with.
  void whenSessionEnds(std::function<std::int32_t()> action) { sessionEnds_ = std::move(action); }

 private:
  // Each event acts only when its control could be used now, whatever message brought it:
  // nothing ends, restarts or redirects the run while identification or the flash procedure
  // sends commands.
  bool driveWorkUnderWay() const { return busy_; }

  update::UpdateRun& run_;
  FormState& form_;
  update::Identification found_;
  std::uint8_t versionClicks_ = 0;
  bool busy_ = false;
  std::function<std::int32_t()> sessionEnds_;
};

}  // namespace romlift::app
