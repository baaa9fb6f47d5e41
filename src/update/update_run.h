// One run of the update procedure: the drive access, package and host it works through, its
// switches, the record of what it learned of each drive, and what the vendor uploads keep from
// one drive to the next. What identification finds goes back to its caller instead (see
// identification.h).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "drive/commands.h"
#include "drive/device.h"
#include "drive/drive_table.h"
#include "drive/route.h"
#include "package/decoder.h"
#include "package/package.h"
#include "update/drive_facts.h"
#include "update/host.h"
#include "update/reporter.h"
#include "update/stop.h"

namespace romlift::update {

// Built by the run that owns the pieces it refers to.
struct UpdateRun {
  UpdateRun(Host& runHost, Reporter& runReporter, Devices& runDevices, Route& runRoute,
            DriveTable& runDrives, package::Package& runPackage, bool noRestartSwitch,
            bool checkOnlySwitch = false)
      : host(runHost),
        reporter(runReporter),
        devices(runDevices),
        route(runRoute),
        drives(runDrives),
        package(runPackage),
        noRestart(noRestartSwitch),
        checkOnly(checkOnlySwitch) {}
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  Host& host;
  Reporter& reporter;
  Devices& devices;
  // Finds the drives and lets them go; the commands go through `devices`.
  Route& route;
  DriveTable& drives;
  package::Package& package;
  // "/norestart": a confirmed restart does everything but ask for the restart itself.
  const bool noRestart;
  // "/check": identification changes nothing on a drive (block 7 is not written) and no
  // update follows.
  const bool checkOnly;

  // What the run learned of each drive, for its report and a check's lines.
  std::array<DriveFacts, kDriveTableSize> driveFacts{};

  // The time-out every command of the run carries: the package's.
  std::chrono::seconds commandTimeout{0};
  // How the run's commands reach drive `index`.
  DriveLink link(std::uint8_t index) { return DriveLink{devices.device(index), commandTimeout}; }

  bool flashStarted = false;  // the procedure owns the drives and Update from here on
  // The drive the flash procedure is updating, for the boxes shown meanwhile.
  std::optional<std::uint8_t> updatingDrive;

  // Vendor upload (families A, B and C). The decoder's decodedImage receives the expanded
  // entry of a compressed package. Each expansion gets a fresh one, so the bytes past a short
  // entry are never those of the entry a previous drive of the run received. Its progress steps
  // and table texts are dropped: the image check after the expansion is the one path on which a
  // damaged entry is reported, and an unattended run's error stream holds its box lines alone.
  package::SilentReport decoderReport;
  std::optional<package::Decoder> decoder;
  // The package holds only the second region; set by the first family-B drive of the run.
  bool regionOnly = false;

  // The bytes of the block being sent, copied from the image; one buffer for the whole run, so
  // the upload allocates nothing.
  std::array<std::uint8_t, kMaxTransferLength + 1> blockBytes{};
};

}  // namespace romlift::update
