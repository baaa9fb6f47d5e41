// What the main form shows of the update and of its commands: the procedure's reports and the
// command route's waits turned into the form's list, panel, progress bar and status text.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "app/shell.h"
#include "drive/device.h"
#include "form/form_state.h"
#include "update/reporter.h"

namespace romlift::app {

// Status texts and the box of the long wait.
inline constexpr std::string_view kStatusUpload = "Upload...";
inline constexpr std::string_view kStatusSuccessful = "Update Successful";
inline constexpr std::string_view kStatusUpdate = "Update...";
inline constexpr std::string_view kStatusLongWait =
    "This may take as long as two minutes. Please wait for the process to complete";
inline constexpr std::string_view kStatusReload = "Reload";
inline constexpr std::string_view kStatusTimeoutFail = "Set command time out fail";
inline constexpr std::string_view kTimeOutText = "Time Out";
inline constexpr std::string_view kTimeOutCaption = "OK";

class FormReporter final : public update::Reporter, public CommandWatch {
 public:
  // Both outlive the reporter. Its boxes go through the shell, like every box of the run.
  FormReporter(FormState& form, Shell& shell) : form_(form), shell_(shell) {}

  void packageShown(std::string_view caption, std::string_view version) override;
  void noDriveFound() override;
  void driveListStarted() override;
  void driveListed(std::string_view text) override;
  void noneCompatible(std::string_view text) override;
  void driveOffered(std::uint8_t drive) override;
  void driveUpdateStarted(std::uint8_t drive) override;
  void uploadStarted(int steps) override;
  void progressAt(int numerator, int denominator) override;
  void driveReloaded() override;
  void driveBack(std::uint8_t drive, std::string_view identity) override;

  void commandEnded() override;
  void longWaitStarted() override;
  // The bar creeps one step a second and starts over at its end.
  void longWaitSecond() override;
  void longWaitEnded(bool timedOut) override;
  void timeoutNotSet() override;
  void changeStarting(std::uint8_t drive) override {
    if (changeStarting_) changeStarting_(drive);
  }
  // Told before each command that changes a drive.
  void whenChangeStarts(std::function<void(std::uint8_t drive)> told) {
    changeStarting_ = std::move(told);
  }

 private:
  FormState& form_;
  Shell& shell_;
  std::function<void(std::uint8_t drive)> changeStarting_;
};

}  // namespace romlift::app
