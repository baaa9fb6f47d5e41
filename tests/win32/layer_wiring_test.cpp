// How the Windows program chooses its route: the switches, the choice by Windows version, the
// ASPI library where it loads and the CD-ROM route (with and without a trace) where it does not,
// and the drives' names and places through them.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/drive_choice.h"
#include "app/program.h"
#include "cases.h"
#include "check.h"
#include "drive/device.h"
#include "drive/drive_table.h"
#include "fake_device_io.h"
#include "host_without_library.h"
#include "platform/layer/request_tracer.h"
#include "platform/layer/trace_log.h"
#include "platform/layer/tracing_route.h"
#include "platform/win32/layer_switches.h"
#include "platform/win32/library_first_route.h"
#include "platform/win32/passthrough/cdrom_route.h"
#include "programs/windows/drive_names.h"
#include "sim/scenario.h"
#include "sim/sim_system.h"

namespace romlift::win32::test {

namespace {

using e2e::Checks;

// Each row gives an argument list and the switches it must yield. The rows show that only an exact
// "/aspionly" counts, in any letter case, that "/trace" needs a non-empty value after "=", and
// that the first argument is the program's path and is never read as a switch.
void switches(Checks& checks) {
  struct Row {
    std::vector<std::string> args;
    bool aspiOnly;
    // A null here means the row expects no trace file; both sides are compared as "(none)".
    const char* trace;  // null: none
  };
  const Row rows[] = {
      {{"romlift.exe"}, false, nullptr},
      {{"romlift.exe", "/aspionly"}, true, nullptr},
      {{"romlift.exe", "/lfo", "/ASPIONLY"}, true, nullptr},
      {{"romlift.exe", "/aspionly2"}, false, nullptr},
      {{"romlift.exe", "aspionly"}, false, nullptr},
      {{"romlift.exe", "/trace=C:\\logs\\run.txt"}, false, "C:\\logs\\run.txt"},
      {{"romlift.exe", "/TRACE=trace file.txt", "/aspionly"}, true, "trace file.txt"},
      {{"romlift.exe", "/trace="}, false, nullptr},
      {{"romlift.exe", "/trace"}, false, nullptr},
      {{"/aspionly"}, false, nullptr},  // the program's own path is no switch
  };
  for (const Row& row : rows) {
    std::string name = "switches";
    for (const std::string& arg : row.args) name += " " + arg;
    const LayerSwitches read = readLayerSwitches(row.args);
    checks.expect(read.aspiOnly == row.aspiOnly, name + ": aspiOnly");
    // value_or turns a missing traceFile into the same "(none)" text as a null row, so an
    // unexpected trace file fails as a text mismatch.
    checks.expectText(read.traceFile.value_or("(none)"), row.trace ? row.trace : "(none)",
                      name + ": trace");
  }
}

// The rows expect the library alone for the 9x line (platform 1) and NT 4.0. They expect the
// library and then the built-in route for NT 5.0 and later. /aspionly forces the library alone on
// any version, and an unreadable {0, 0, 0} version also falls back to the library alone.
void choiceByVersion(Checks& checks) {
  using layer::LayerChoice;
  struct Row {
    OsVersion version;
    bool aspiOnly;
    LayerChoice choice;
  };
  const Row rows[] = {
      {{4, 0, 1}, false, LayerChoice::libraryOnly},                 // 95
      {{4, 10, 1}, false, LayerChoice::libraryOnly},                // 98
      {{4, 90, 1}, false, LayerChoice::libraryOnly},                // Me
      {{4, 0, kPlatformWin32Nt}, false, LayerChoice::libraryOnly},  // NT 4.0
      {{5, 0, kPlatformWin32Nt}, false, LayerChoice::libraryThenBuiltIn},
      {{5, 1, kPlatformWin32Nt}, false, LayerChoice::libraryThenBuiltIn},
      {{6, 2, kPlatformWin32Nt}, false, LayerChoice::libraryThenBuiltIn},
      {{10, 0, kPlatformWin32Nt}, false, LayerChoice::libraryThenBuiltIn},
      {{10, 0, kPlatformWin32Nt}, true, LayerChoice::libraryOnly},
      {{0, 0, 0}, false, LayerChoice::libraryOnly},  // the version could not be read
  };
  for (const Row& row : rows) {
    LayerSwitches switches;
    switches.aspiOnly = row.aspiOnly;
    // A failing row is named by its version, e.g. "Windows 6.2 line <platform id>", with "
    // /aspionly" appended when the switch is set.
    const std::string name =
        "Windows " + std::to_string(row.version.major) + "." + std::to_string(row.version.minor) +
        " line " + std::to_string(row.version.platformId) + (row.aspiOnly ? " /aspionly" : "");
    checks.expect(layerChoice(row.version, switches) == row.choice, name);
  }
}

// Three fake CD-ROMs are listed out of address order: CdRom0 at port 4 path 3, CdRom1 at port 1
// path 0, CdRom2 at port 4 path 0, all at target 0. Tests can therefore see discovery order them
// by port and then path, not by name. C: and D: are listed beside them as names that are not
// CD-ROM devices.
FakeDeviceIo twoPortsThreeDrives() {
  FakeDeviceIo io;
  // Every other FakeCdrom field keeps its default: lun 0, no open error, an address available and
  // no pass-through error.
  auto drive = [](const char* name, UCHAR port, UCHAR path, UCHAR target) {
    FakeCdrom device;
    device.name = name;
    device.port = port;
    device.pathId = path;
    device.targetId = target;
    return device;
  };
  io.otherNames = {"C:", "D:"};
  io.devices = {drive("CdRom0", 4, 3, 0), drive("CdRom1", 1, 0, 0), drive("CdRom2", 4, 0, 0)};
  return io;
}

// Gives (hostAdapter, target) for the first driveCount entries in table order, so a comparison
// checks the order as well as the set.
std::vector<std::pair<int, int>> found(const DriveTable& drives) {
  std::vector<std::pair<int, int>> addresses;
  for (std::uint8_t i = 0; i < drives.driveCount; ++i) {
    addresses.emplace_back(drives.drives[i].hostAdapter, drives.drives[i].target);
  }
  return addresses;
}

// A plain substring test, enough to pick JSON fields out of a trace line without parsing it.
bool has(const std::string& line, const std::string& field) {
  return line.find(field) != std::string::npos;
}

// No library loads: the run's discovery tried it once, then the CD-ROM route found the drives,
// and with a trace each command is one exec line with its time-out, no ASPI request beside it.
void routeWithoutLibrary(Checks& checks) {
  FakeDeviceIo io = twoPortsThreeDrives();
  HostWithoutLibrary host;
  layer::TraceLog trace("");
  layer::RequestTracer aspiTrace(host, trace);
  CdromRoute cdrom(io);
  layer::TracingRoute traced(cdrom, host, trace, CdromRoute::kDefaultTimeout);
  // HostWithoutLibrary's loadLibrary always returns null, so the route's discovery falls through
  // to the traced CD-ROM route. aspiTrace would only have traced library requests.
  LibraryFirstRoute route(host, &traced, &aspiTrace);
  Device& first = route.device(0);  // taken before discovery, as the drives' front does
  checks.expect(!route.builtInChosen(), "nothing chosen before discovery");
  checks.expect(io.opened.empty(), "no device opened before discovery");
  DriveTable drives;
  route.discover(drives);
  checks.expectNumber(host.loads, 1, "the library was tried once");
  checks.expect(route.builtInChosen(), "the CD-ROM route answers");
  // Adapters: port 1 path 0, port 4 path 0, port 4 path 3; each drive at target 0.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 0}};
  // CdRom1 (port 1) becomes host adapter 0, CdRom2 (port 4 path 0) becomes 1, and CdRom0 (port 4
  // path 3) becomes 2.
  checks.expect(found(drives) == expected, "the three drives: port 1, then port 4's two paths");
  checks.expect(trace.lines().empty(), "discovery alone traces nothing");

  std::uint8_t data[36] = {};
  Command inquiry;
  // INQUIRY: opcode 0x12 with an allocation length of 36 in byte 4, matching the 36-byte buffer.
  inquiry.cdb = {0x12, 0, 0, 0, 36, 0};
  inquiry.direction = Direction::in;
  inquiry.data = data;
  // `first` was taken before discovery, yet it now reaches drive 0, the lowest address, which is
  // CdRom1.
  checks.expect(first.execute(inquiry).good, "INQUIRY to drive 0");
  checks.expectText(io.passThroughs().back().device, "CdRom1", "drive 0 is CdRom1");
  // Only drive 2 gets its own time-out; drive 0 keeps the route's default, which the trace is
  // expected to show as 60.
  checks.expect(route.setTimeout(2, std::chrono::seconds(7)), "a time-out for drive 2");
  checks.expect(route.device(2).execute(inquiry).good, "INQUIRY to drive 2");
  checks.expectText(io.passThroughs().back().device, "CdRom0", "drive 2 is CdRom0");
  // The pass-through's TimeOutValue is in seconds, so 7 s arrives as 7.
  checks.expectNumber(io.passThroughs().back().request.sptd.TimeOutValue, 7, "under its time-out");
  const std::vector<std::string> lines = trace.lines();
  // expectNumber reports whether it passed; the guard keeps lines[1] from being read when fewer
  // than two lines were traced.
  if (checks.expectNumber(static_cast<long long>(lines.size()), 2, "traced commands")) {
    checks.expect(has(lines[0], "\"req\":\"exec\"") && has(lines[0], "\"ha\":0") &&
                      has(lines[0], "\"timeout\":60"),
                  "drive 0's INQUIRY, under the default: " + lines[0]);
    checks.expect(has(lines[1], "\"ha\":2") && has(lines[1], "\"timeout\":7"),
                  "drive 2's INQUIRY, under its own: " + lines[1]);
  }

  route.release();
  // The Device reference stays usable after release, but a command through it is no longer sent.
  checks.expect(!first.execute(inquiry).sent, "after release: not sent");
}

// With the library, the ASPI route is the run's: the CD-ROM devices are never opened.
void routeWithLibrary(Checks& checks) {
  // One simulated adapter with one drive at target 1, on virtual time. SimSystem answers the
  // library load over the host that has none.
  constexpr const char* kScenario = R"({ "virtualTime": true, "adapters": [ { "devices": [
    { "target": 1, "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01" } ] } ] })";
  std::string error;
  std::optional<sim::Scenario> scenario = sim::parseScenario(kScenario, error);
  if (!checks.expect(scenario.has_value(), "scenario: " + error)) return;
  FakeDeviceIo io = twoPortsThreeDrives();
  HostWithoutLibrary host;
  sim::SimSystem simulated(host, std::move(*scenario));
  CdromRoute cdrom(io);
  // No tracer is passed, so library requests go untraced.
  LibraryFirstRoute route(simulated, &cdrom);
  DriveTable drives;
  route.discover(drives);
  checks.expect(!route.builtInChosen(), "the library answers");
  checks.expect(found(drives) == std::vector<std::pair<int, int>>{{0, 1}}, "its drive at 0:1");
  std::uint8_t data[36] = {};
  Command inquiry;
  inquiry.cdb = {0x12, 0, 0, 0, 36, 0};
  inquiry.direction = Direction::in;
  inquiry.data = data;
  inquiry.timeout = std::chrono::seconds(10);
  checks.expect(route.device(0).execute(inquiry).good, "INQUIRY through the library");
  // Standard INQUIRY data holds the vendor identification from byte 8, so its first three bytes
  // name the simulated vendor.
  checks.expectText(std::string(reinterpret_cast<const char*>(data) + 8, 3), "KTV",
                    "the simulated drive answers");
  // An empty `opened` list shows the built-in route was never touched once the library answered.
  checks.expect(io.opened.empty(), "no CD-ROM device opened");
  route.release();
}

void libraryOnlyFindsNone(Checks& checks) {
  FakeDeviceIo io = twoPortsThreeDrives();
  HostWithoutLibrary host;
  host.version = {4, 0, kPlatformWin32Nt};
  LayerSwitches none;
  checks.expect(layerChoice(host.osVersion(), none) == layer::LayerChoice::libraryOnly,
                "NT 4.0: the library alone");
  System& system = host;
  CdromRoute cdrom(io);
  // A null built-in route is the library-only choice, so the CdromRoute above is never handed to
  // the route.
  LibraryFirstRoute route(system, nullptr);
  DriveTable drives;
  route.discover(drives);
  checks.expectNumber(drives.driveCount, 0, "NT 4.0 without the library: no drive");
  checks.expect(!route.builtInChosen(), "the library or nothing");
  checks.expect(io.opened.empty(), "no device opened");
  // Without a built-in route there is nothing to list, and the CD-ROM devices stay closed.
  checks.expect(nameableDrives(system, nullptr, io).empty(), "no drive to name");
  checks.expect(io.opened.empty(), "no device opened for the names either");
}

// The names "/drive=" takes on the CD-ROM route: each device's path and the letters that stand
// for it, beside the address discovery found it at; and each drive's place for the report.
void driveNamesThroughBuiltIn(Checks& checks) {
  FakeDeviceIo io = twoPortsThreeDrives();
  // C: maps to a disk volume and D: to CdRom2, so only CdRom2 gains drive letters, both "D:" and
  // "D:\".
  io.targets = {{"C:", "\\Device\\HarddiskVolume1"}, {"D:", "\\Device\\CdRom2"}};
  HostWithoutLibrary host;
  System& system = host;
  CdromRoute cdrom(io);
  LibraryFirstRoute route(system, &cdrom);
  std::vector<std::vector<std::string>> names;
  for (const app::ChoosableDrive& drive : nameableDrives(system, &cdrom, io)) {
    names.push_back(drive.names);
  }
  // Adapters: port 1 path 0 (CdRom1), port 4 path 0 (CdRom2), port 4 path 3 (CdRom0).
  const std::vector<std::vector<std::string>> expected = {
      {"\\\\.\\CdRom1", "0:0"}, {"\\\\.\\CdRom2", "D:", "D:\\", "1:0"}, {"\\\\.\\CdRom0", "2:0"}};
  checks.expect(names == expected, "the names of the three drives");
  // Listing names opened the devices, but a place is only known after the route's own discovery.
  checks.expect(!builtInPlace(route, cdrom, 2, 0), "no place before the run's discovery");
  DriveTable drives;
  route.discover(drives);
  // One load came from naming the drives and one from the run's discovery.
  checks.expectNumber(host.loads, 2, "the library tried for the names and for the run");
  // Naming and discovery together opened three devices, one per drive.
  checks.expectNumber(static_cast<long long>(io.opened.size()), 3, "each device opened once");
  const std::optional<DevicePlace> place = builtInPlace(route, cdrom, 2, 0);
  checks.expectText(place ? place->node : "(none)", "\\\\.\\CdRom0", "the node at 2:0");
  // The system address is port:path:target:lun of CdRom0: 4, 3, 0 and 0.
  checks.expectText(place ? place->systemAddress : "(none)", "4:3:0:0", "the system's address");
  checks.expect(!builtInPlace(route, cdrom, 0, 5), "no place where no drive is");
}

}  // namespace

// These names are the ones test_main matches against its arguments when only some cases are run.
std::vector<Case> layerWiringCases() {
  return {
      {"layer-switches", switches},
      {"layer-choice-by-version", choiceByVersion},
      {"route-without-library", routeWithoutLibrary},
      {"route-with-library", routeWithLibrary},
      {"library-only-finds-none", libraryOnlyFindsNone},
      {"drive-names-through-cdrom-route", driveNamesThroughBuiltIn},
  };
}

}  // namespace romlift::win32::test
