// The trace in front of a route that is not the ASPI library: each command a drive of the route
// is given is recorded, once it has ended, as the exec line the ASPI trampolines write for
// theirs (trace_lines.h), with the drive's address from the drive table and the time-out the
// route runs it under. A command the route refuses unsent is recorded as such.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "drive/route.h"
#include "platform/layer/trace_log.h"
#include "seams/system.h"

namespace romlift::layer {

class TracingRoute final : public IndexedRoute {
 public:
  // `inner`, `clock` (the run's System, which times the commands) and `log` outlive the route.
  // `defaultTimeout` is what `inner` runs a drive's commands under before the first setTimeout.
  TracingRoute(Route& inner, System& clock, TraceLog& log, std::chrono::seconds defaultTimeout);

  void discover(DriveTable& drives) override;
  bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) override;
  void release() override { inner_.release(); }
  std::vector<UnusableDrive> unusableDrives() const override { return inner_.unusableDrives(); }
  void keepOnly(const std::vector<DriveInfo>& needed) override { inner_.keepOnly(needed); }

 private:
  // A drive the table does not hold is sent nothing, so its commands leave no line.
  Outcome execute(std::uint8_t index, const Command& command) override;

  Route& inner_;
  System& clock_;
  TraceLog& log_;
  std::chrono::seconds defaultTimeout_;
  std::array<DriveInfo, kDriveTableSize> addresses_{};
  std::array<std::chrono::seconds, kDriveTableSize> timeouts_{};
  std::uint8_t driveCount_ = 0;
};

}  // namespace romlift::layer
