// The drives the Windows program can name for "/drive=", found the way the run will find them:
// through the ASPI library where it loads, else through the CD-ROM route.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/drive_choice.h"
#include "app/program.h"
#include "platform/win32/library_first_route.h"
#include "platform/win32/passthrough/cdrom_route.h"
#include "platform/win32/passthrough/device_io.h"
#include "seams/system.h"

namespace romlift::win32 {

// Discovery alone (no command reaches a drive): the library is loaded through `system`, asked
// for its drives and let go again; where it does not load and `builtIn` is given (none: the
// library or nothing), the CD-ROM route finds them. `io` names the drive letters; `trace` (none:
// no trace) sees the library's requests.
std::vector<app::ChoosableDrive> nameableDrives(System& system, CdromRoute* builtIn, DeviceIo& io,
                                                AspiInterposer* trace = nullptr);

// The path and system address of the drive at that address, where the run reaches it through
// the CD-ROM route.
std::optional<DevicePlace> builtInPlace(const LibraryFirstRoute& route, const CdromRoute& builtIn,
                                        std::uint8_t hostAdapter, std::uint8_t target);

}  // namespace romlift::win32
