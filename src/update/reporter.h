// What the update procedure tells of its progress: the package and the drives it found, the
// drive it offers, each drive's update as it goes, and how it ended. The programs turn this into
// what the window or the console shows; the procedure sets no widget itself. Questions and
// boxes go through the Host, by message kind.
#pragma once

#include <cstdint>
#include <string_view>

namespace romlift::update {

class Reporter {
 public:
  virtual ~Reporter() = default;

  // --- Identification -------------------------------------------------------------------------
  // The window's caption and the package's version, before any drive is looked at.
  virtual void packageShown(std::string_view caption, std::string_view version) = 0;
  // Discovery found no drive: there is neither a list nor a panel to show.
  virtual void noDriveFound() = 0;
  // The drive list is filled from here on; nothing is chosen yet.
  virtual void driveListStarted() = 0;
  virtual void driveListed(std::string_view text) = 0;
  // No drive answered the maker's commands: the first item stays chosen and `text` says why.
  virtual void noneCompatible(std::string_view text) = 0;
  // The drive the window offers for the update.
  virtual void driveOffered(std::uint8_t drive) = 0;

  // --- The update of each drive ---------------------------------------------------------------
  virtual void driveUpdateStarted(std::uint8_t drive) = 0;
  // The progress measures `steps` from here on; the upload has started.
  virtual void uploadStarted(int steps) = 0;
  // The progress stands at `numerator`/`denominator` of its whole.
  virtual void progressAt(int numerator, int denominator) = 0;
  // The drive is back with this identity after its update.
  virtual void driveBack(std::uint8_t drive, std::string_view identity) = 0;
  // The drive has reloaded its new firmware: the progress is whole and the update succeeded.
  virtual void driveReloaded() = 0;
};

}  // namespace romlift::update
