// Drive discovery: loads the ASPI layer, resolves its two entry points, asks how many host
// adapters there are and how many targets to scan, and records every CD/DVD device at LUN 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "drive/aspi.h"
#include "drive/drive_table.h"
#include "seams/system.h"

namespace romlift {

// The loaded ASPI layer. Null members mean "not there"; the drives refuse every command then.
struct AspiLink {
  void* aspiLibrary = nullptr;
  std::function<std::uint32_t()> getASPI32SupportInfo;
  std::function<std::uint32_t(void*)> sendASPI32Command;
  std::uint8_t maxTargets = 0;
};

inline constexpr const char* kAspiLibraryName = "wnaspi32.dll";

// What stands between the ASPI route and the library's two entry points (the trace): it is given
// them once they are resolved and answers every call in their place.
class AspiInterposer {
 public:
  virtual ~AspiInterposer() = default;
  virtual void attach(aspi::GetASPI32SupportInfoFn librarySupportInfo,
                      aspi::SendASPI32CommandFn librarySendCommand) = 0;
  virtual std::uint32_t supportInfo() = 0;
  virtual std::uint32_t sendCommand(void* srb) = 0;
};

// Where the layer is loaded from: the system directory on Windows 4.x (95, NT 4.0, 98, Me),
// the program's own folder on every later version (empty when the system names no such
// folder: then no library is loaded from a file).
std::string aspiLibraryPath(System& system);

// Runs once at start-up. Where `drives.chosen` names one drive, every other CD/DVD device goes
// to `drives.notChosen` instead of the table. The caller judges the outcome by
// `drives.driveCount` alone: every failure leaves it 0. The library stays loaded (in
// `aspi.aspiLibrary`) when it loaded, even when no drive was found, until releaseAspiLibrary.
// `interposer`, where given, answers the calls to the library's entry points.
void discoverDrives(System& system, AspiLink& aspi, DriveTable& drives,
                    AspiInterposer* interposer = nullptr);

// Frees the layer once; later calls do nothing. The entry points are cleared with it, so no
// command can reach an unloaded library.
void releaseAspiLibrary(System& system, AspiLink& aspi);

}  // namespace romlift
