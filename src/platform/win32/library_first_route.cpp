#include "platform/win32/library_first_route.h"

namespace romlift::win32 {

LibraryFirstRoute::LibraryFirstRoute(System& system, Route* builtIn, AspiInterposer* trace)
    : aspi_(system, aspiTable_, trace), builtIn_(builtIn), active_(&aspi_) {}

void LibraryFirstRoute::discover(DriveTable& drives) {
  aspiTable_ = drives;
  aspi_.discover(aspiTable_);
  // A library that loaded is the run's route, whatever it found; so is the library alone.
  if (aspi_.link().aspiLibrary != nullptr || builtIn_ == nullptr) {
    active_ = &aspi_;
    drives = aspiTable_;
    return;
  }
  active_ = builtIn_;
  builtIn_->discover(drives);
}

void LibraryFirstRoute::release() {
  aspi_.release();
  if (builtIn_ != nullptr) builtIn_->release();
}

}  // namespace romlift::win32
