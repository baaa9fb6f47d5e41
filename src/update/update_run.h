// The state of the update procedure for one run: what identification finds and the flash
// procedure consumes, with the run's drive access, package and host it works through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "drive/transport.h"
#include "package/decoder.h"
#include "package/entry_lookup.h"
#include "package/package.h"
#include "update/drive_facts.h"
#include "update/host.h"
#include "update/not_queued.h"
#include "update/stop.h"

namespace romlift::update {

// Built by the run that owns the pieces it refers to.
struct UpdateRun {
  UpdateRun(Host& runHost, Transport& runTransport, AspiLink& runAspi, DriveTable& runDrives,
            package::Package& runPackage, bool noRestartSwitch, bool checkOnlySwitch = false)
      : host(runHost),
        transport(runTransport),
        aspi(runAspi),
        drives(runDrives),
        package(runPackage),
        noRestart(noRestartSwitch),
        checkOnly(checkOnlySwitch) {}
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  Host& host;
  Transport& transport;
  AspiLink& aspi;
  DriveTable& drives;
  package::Package& package;
  // "/norestart": a confirmed restart does everything but ask for the restart itself.
  const bool noRestart;
  // "/check": identification changes nothing on a drive (block 7 is not written) and no
  // update follows.
  const bool checkOnly;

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
  // Drives that showed the boot marker: each is queued and updated without the family and
  // version tests. Every other drive is judged as usual, so a drive in boot mode never drags
  // a bystander of another make into the update.
  std::array<bool, kDriveTableSize> bootMode{};
  bool altIdSeen = false;
  bool vendorIdAvailable = false;
  bool packageIdValid = false;
  std::array<std::uint8_t, kDriveTableSize> matchList{};
  std::uint8_t matchCount = 0;
  std::array<DriveFacts, kDriveTableSize> driveFacts{};
  // Why each drive left out of the queue was left out.
  std::array<std::optional<NotQueued>, kDriveTableSize> notQueued{};

  // Flash procedure.
  bool flashStarted = false;  // the procedure owns currentDrive and Update from here on
  std::uint8_t driveVersionNumber = 0;

  // Vendor upload (families A, B and C). The decoder's decodedImage receives the expanded
  // entry of a compressed package. Each expansion gets a fresh one, so the bytes past a short
  // entry are never those of the entry a previous drive of the run received. Its progress steps
  // and table texts are dropped: the image check after the expansion is the one path on which a
  // damaged entry is reported, and an unattended run's error stream holds its box lines alone.
  package::SilentReport decoderReport;
  std::optional<package::Decoder> decoder;
  // The package holds only the second region; set by the first family-B drive of the run.
  bool regionOnly = false;
};

}  // namespace romlift::update
