// The machine and the session held against sleep, idling into sleep, shutdown and the end of
// the session while a drive is changed: taken before the first command that changes a drive,
// kept until the run ends, its reason naming the drive being changed. A check never changes a
// drive, so it never holds. Where the system cannot hold the machine, the update goes on and the
// user and the report are told.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "seams/system.h"

namespace romlift::app {

class MachineHolder {
 public:
  // `system` outlives the holder; `notice` receives the one line said when the machine cannot
  // be held.
  explicit MachineHolder(System& system) : system_(system) {}

  void setNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
  // The system's node of the drive at an adapter and target ("/dev/sg1"), where the front end
  // knows it, so the hold names the drive as the user knows it; empty where it does not.
  void setNodes(std::function<std::string(std::uint8_t hostAdapter, std::uint8_t target)> nodeOf) {
    nodeOf_ = std::move(nodeOf);
  }
  std::string nodeOf(std::uint8_t hostAdapter, std::uint8_t target) const {
    return nodeOf_ ? nodeOf_(hostAdapter, target) : std::string();
  }

  // A command that changes a drive is about to go; `drive` names it for the system's list of
  // holds. The first call asks the system; a later one for another drive asks again, so that
  // the reason names that drive, and keeps the earlier hold where the system refuses.
  void driveChanging(const std::string& drive);
  // The run has ended: the machine is free again.
  void release() { hold_.reset(); }

  // What was asked and answered, for the drive named last: nothing before a drive was changed.
  struct State {
    std::string reason;
    bool held = false;
    std::string problem;
  };
  const std::optional<State>& state() const { return state_; }

 private:
  System& system_;
  std::function<void(const std::string&)> notice_;
  std::function<std::string(std::uint8_t, std::uint8_t)> nodeOf_;
  std::unique_ptr<MachineHold> hold_;
  std::optional<State> state_;
};

// The line a refused update says when the machine runs on battery below the threshold, or none.
std::optional<std::string> batteryRefusal(const PowerState& power);

// "mains", "battery" or "unknown", for the report.
const char* powerSourceName(PowerState::Source source);

}  // namespace romlift::app
