// The Windows program's way to its drives: the ASPI library where the program loads it from,
// else the program's own route (the CD-ROM class devices), where that may be used at all. The
// library is looked for by the run's discovery itself, once, from where the ASPI route always
// loads it; only when it does not load is the other route asked for its drives. From then on
// every command, time-out and release goes to the route that found the drives.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "drive/aspi_route.h"
#include "drive/drive_table.h"
#include "drive/route.h"
#include "seams/system.h"

namespace romlift::win32 {

class LibraryFirstRoute final : public IndexedRoute {
 public:
  // `system` loads the library and times the ASPI route's waits; `builtIn` (none: the library or
  // nothing) is the route without the library; `trace` (none: no trace) stands in front of the
  // library's entry points. All outlive this.
  LibraryFirstRoute(System& system, Route* builtIn, AspiInterposer* trace = nullptr);

  void discover(DriveTable& drives) override;
  bool setTimeout(std::uint8_t index, std::chrono::seconds timeout) override {
    return active_->setTimeout(index, timeout);
  }
  std::vector<UnusableDrive> unusableDrives() const override { return active_->unusableDrives(); }
  void keepOnly(const std::vector<DriveInfo>& needed) override { active_->keepOnly(needed); }
  void release() override;

  // True once discovery found no library and gave the drives to the other route.
  bool builtInChosen() const { return active_ == builtIn_; }

 private:
  // To the route that took the drives; before discovery, the ASPI route, which refuses every
  // command unsent.
  Outcome execute(std::uint8_t index, const Command& command) override {
    return active_->device(index).execute(command);
  }

  // The table the ASPI route addresses its drives by: the run's table as discovery left it.
  DriveTable aspiTable_;
  AspiRoute aspi_;
  Route* builtIn_;
  Route* active_;
};

}  // namespace romlift::win32
