/*
 * Asks the system to hold the machine when a drive starts changing, keeps that hold and the last
 * answer, and words the battery refusal and the power source for the user and the report.
 */
#include "app/machine_hold.h"

#include "romlift/product.h"

namespace romlift::app {

void MachineHolder::driveChanging(const std::string& drive) {
  std::string reason = "writing the firmware of " + drive;
  // A system that could not hold the machine is not asked again.
  if (state_ && (!state_->held || state_->reason == reason)) return;
  MachineHoldResult result = system_.holdMachine(ROMLIFT_PRODUCT_NAME, reason);
  if (state_) {
    // The new hold is in place before the earlier one goes.
    if (result.hold) {
      hold_ = std::move(result.hold);
      state_->reason = std::move(reason);
    }
    // A refused later request keeps the earlier hold, its reason and the first problem unchanged.
    return;
  }
  State state;
  state.reason = std::move(reason);
  hold_ = std::move(result.hold);
  state.held = hold_ != nullptr;
  state.problem = std::move(result.problem);
  // The notice can come only from the first call, and only when the system refused.
  if (!state.held && notice_) {
    notice_(std::string(ROMLIFT_PRODUCT_NAME) +
            ": the computer could not be held against sleep or shutdown (" + state.problem +
            "); the update goes on: do not let it sleep or switch it off until it ends.");
  }
  state_ = std::move(state);
}

std::optional<std::string> batteryRefusal(const PowerState& power) {
  if (!batteryTooLow(power)) return std::nullopt;
  return "The computer runs on battery at " + std::to_string(*power.percent) +
         " %; an update needs at least " + std::to_string(kLowBatteryPercent) +
         " % or mains power, as a flat battery in the middle of it may leave a drive that does "
         "not start. Connect the charger and start again, or give /onbattery to go on.";
}

const char* powerSourceName(PowerState::Source source) {
  switch (source) {
    case PowerState::Source::mains:
      return "mains";
    case PowerState::Source::battery:
      return "battery";
    case PowerState::Source::unknown:
      // The shared return below also covers a value outside the three named ones.
      break;
  }
  return "unknown";
}

}  // namespace romlift::app
