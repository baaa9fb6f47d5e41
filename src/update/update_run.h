// The state of the update procedure for one run: what identification finds and the flash
// procedure consumes, with the run's drive access, package and shell it works through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/shell.h"
#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "drive/transport.h"
#include "package/decoder.h"
#include "package/entry_lookup.h"
#include "package/package.h"

namespace romlift::update {

// How an upload sequence, a drive's completion or a check ended: done lets the flash
// procedure go on; stopped means the run has ended and nothing more may be sent.
enum class Step { done, stopped };

// Built by the run that owns the pieces it refers to.
struct UpdateRun {
  UpdateRun(app::Shell& runShell, Transport& runTransport, AspiLink& runAspi, DriveTable& runDrives,
            package::Package& runPackage, bool noRestartSwitch)
      : shell(runShell),
        transport(runTransport),
        aspi(runAspi),
        drives(runDrives),
        package(runPackage),
        noRestart(noRestartSwitch) {}
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  app::Shell& shell;
  Transport& transport;
  AspiLink& aspi;
  DriveTable& drives;
  package::Package& package;
  // "/norestart": a confirmed restart does everything but ask for the restart itself.
  const bool noRestart;

  // Package values of the run.
  std::uint8_t packageForm = package::kPackageFormStart;
  package::ProcessValues values;
  package::EntryLookup lookup;

  // Identification results.
  char packageVersionChar0 = 0;
  char packageVersionChar1 = 0;
  std::uint8_t packageVersionValue = 0;
  char driveFamilyChar = 0;
  char driveVersionChar = 0;
  bool bootMode = false;
  bool altIdSeen = false;
  bool vendorIdAvailable = false;
  bool packageIdValid = false;
  std::array<std::uint8_t, kDriveTableSize> matchList{};
  std::uint8_t matchCount = 0;

  // Flash procedure.
  bool flashStarted = false;  // the procedure owns currentDrive and Update from here on
  std::uint8_t driveVersionNumber = 0;
  std::uint32_t uploadDone = 0;

  // Vendor upload (families A, B and C). The decoder's decodedImage receives the expanded
  // entry of a compressed package. Each expansion gets a fresh one, so the bytes past a short
  // entry are never those of the entry a previous drive of the run received.
  std::optional<package::Decoder> decoder;
  // The package holds only the second region; set by the first family-B drive of the run.
  bool regionOnly = false;
};

}  // namespace romlift::update
