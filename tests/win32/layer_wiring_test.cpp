// How the Windows program chooses its layer: the switches, the choice by Windows version, and
// discovery finding the drives of the built-in layer (with and without a trace) when no ASPI
// library loads.
#include <string>
#include <vector>

#include "app/drive_choice.h"
#include "app/program.h"
#include "cases.h"
#include "check.h"
#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "fake_device_io.h"
#include "host_without_library.h"
#include "platform/layer/entry_points.h"
#include "platform/layer/layer_system.h"
#include "platform/layer/trace_log.h"
#include "platform/win32/layer_switches.h"
#include "platform/win32/passthrough/built_in_layer.h"
#include "programs/windows/drive_names.h"

namespace romlift::win32::test {

namespace {

using e2e::Checks;

void switches(Checks& checks) {
  struct Row {
    std::vector<std::string> args;
    bool aspiOnly;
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
    checks.expectText(read.traceFile.value_or("(none)"), row.trace ? row.trace : "(none)",
                      name + ": trace");
  }
}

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
    const std::string name =
        "Windows " + std::to_string(row.version.major) + "." + std::to_string(row.version.minor) +
        " line " + std::to_string(row.version.platformId) + (row.aspiOnly ? " /aspionly" : "");
    checks.expect(layerChoice(row.version, switches) == row.choice, name);
  }
}

FakeDeviceIo twoPortsThreeDrives() {
  FakeDeviceIo io;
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

std::vector<std::pair<int, int>> found(const DriveTable& drives) {
  std::vector<std::pair<int, int>> addresses;
  for (std::uint8_t i = 0; i < drives.driveCount; ++i) {
    addresses.emplace_back(drives.drives[i].hostAdapter, drives.drives[i].target);
  }
  return addresses;
}

void discoveryThroughBuiltIn(Checks& checks) {
  FakeDeviceIo io = twoPortsThreeDrives();
  BuiltInLayer passThrough(io);
  layer::LayerRoute route(layer::RouteSlot::builtIn, passThrough);
  HostWithoutLibrary host;
  layer::TraceLog trace("");
  layer::LayerSystem system(host, route.entryPoints(), layer::LayerChoice::libraryThenBuiltIn,
                            &trace);
  AspiLink aspi;
  DriveTable drives;
  discoverDrives(system, aspi, drives);
  checks.expectNumber(host.loads, 1, "the library was tried first");
  checks.expect(system.builtInLoaded(), "the built-in layer answers");
  // Adapters: port 1 path 0, port 4 path 0, port 4 path 3; each drive at target 0.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 0}};
  checks.expect(found(drives) == expected, "the three drives: port 1, then port 4's two paths");
  checks.expectNumber(aspi.maxTargets, 1, "targets scanned on each adapter");
  // The support request, three adapter inquiries, one target asked on each adapter.
  const std::vector<std::string> lines = trace.lines();
  if (checks.expectNumber(static_cast<long long>(lines.size()), 7, "traced requests")) {
    checks.expect(lines[0].find("\"req\":\"support\"") != std::string::npos &&
                      lines[0].find("\"adapters\":3") != std::string::npos,
                  "the support request traced: " + lines[0]);
    checks.expect(lines[6].find("\"req\":\"dev_type\"") != std::string::npos &&
                      lines[6].find("\"type\":5") != std::string::npos,
                  "the last device type request traced: " + lines[6]);
  }
  releaseAspiLibrary(system, aspi);
}

void libraryOnlyFindsNone(Checks& checks) {
  FakeDeviceIo io = twoPortsThreeDrives();
  BuiltInLayer passThrough(io);
  layer::LayerRoute route(layer::RouteSlot::builtIn, passThrough);
  HostWithoutLibrary host;
  host.version = {4, 0, kPlatformWin32Nt};
  LayerSwitches none;
  layer::LayerSystem system(host, route.entryPoints(), layerChoice(host.osVersion(), none));
  AspiLink aspi;
  DriveTable drives;
  discoverDrives(system, aspi, drives);
  checks.expectNumber(drives.driveCount, 0, "NT 4.0 without the library: no drive");
  checks.expect(io.opened.empty(), "no device opened");
}

// The names "/drive=" takes on the built-in layer: each device's path and the letters that stand
// for it, beside the ASPI address discovery found it at; and each drive's place for the report.
void driveNamesThroughBuiltIn(Checks& checks) {
  FakeDeviceIo io = twoPortsThreeDrives();
  io.targets = {{"C:", "\\Device\\HarddiskVolume1"}, {"D:", "\\Device\\CdRom2"}};
  BuiltInLayer passThrough(io);
  layer::LayerRoute route(layer::RouteSlot::builtIn, passThrough);
  HostWithoutLibrary host;
  layer::LayerSystem system(host, route.entryPoints(), layer::LayerChoice::libraryThenBuiltIn);
  std::vector<std::vector<std::string>> names;
  for (const app::ChoosableDrive& drive : nameableDrives(system, passThrough, io)) {
    names.push_back(drive.names);
  }
  // Adapters: port 1 path 0 (CdRom1), port 4 path 0 (CdRom2), port 4 path 3 (CdRom0).
  const std::vector<std::vector<std::string>> expected = {
      {"\\\\.\\CdRom1", "0:0"}, {"\\\\.\\CdRom2", "D:", "D:\\", "1:0"}, {"\\\\.\\CdRom0", "2:0"}};
  checks.expect(names == expected, "the names of the three drives");
  const std::optional<DevicePlace> place = builtInPlace(system, passThrough, 2, 0);
  checks.expectText(place ? place->node : "(none)", "\\\\.\\CdRom0", "the node at 2:0");
  checks.expectText(place ? place->systemAddress : "(none)", "4:3:0:0", "the system's address");
  checks.expect(!builtInPlace(system, passThrough, 0, 5), "no place where no drive is");
}

}  // namespace

std::vector<Case> layerWiringCases() {
  return {
      {"layer-switches", switches},
      {"layer-choice-by-version", choiceByVersion},
      {"discovery-through-built-in-layer", discoveryThroughBuiltIn},
      {"library-only-finds-none", libraryOnlyFindsNone},
      {"drive-names-through-built-in-layer", driveNamesThroughBuiltIn},
  };
}

}  // namespace romlift::win32::test
