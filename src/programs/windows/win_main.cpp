// romlift.exe: the Windows window and system around the shared entry flow, with the drive
// layer the run talks to: the ASPI library where the program loads it from, else (NT line 5.0
// and later, without "/aspionly") the built-in pass-through layer; "/trace=FILE" records every
// request at the entry points, and "/drive=" names one drive as that layer reaches it.
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/switches.h"
#include "package/embedded/embedded_package.h"
#include "platform/layer/entry_points.h"
#include "platform/layer/layer_system.h"
#include "platform/layer/trace_log.h"
#include "platform/win32/layer_switches.h"
#include "platform/win32/library_search.h"
#include "platform/win32/loaded_files.h"
#include "platform/win32/passthrough/built_in_layer.h"
#include "platform/win32/passthrough/device_io.h"
#include "platform/win32/win32_system.h"
#include "programs/windows/drive_names.h"
#include "programs/windows/win32_window.h"

namespace {

std::vector<std::string> commandLine() {
  std::vector<std::string> args;
  for (int i = 0; i < __argc; ++i) args.emplace_back(__argv[i]);
  return args;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace romlift;
  win32::loadLibrariesFromSystemOnly();
  const std::vector<std::string> args = commandLine();
  const win32::LayerSwitches switches = win32::readLayerSwitches(args);

  // What the user has to be told about the drive layer: shown under the next box, and what no
  // box showed (an unattended run) goes to standard error at the end.
  std::string pending;
  std::unique_ptr<layer::TraceLog> trace;
  if (switches.traceFile) {
    trace = std::make_unique<layer::TraceLog>(*switches.traceFile);
    if (const std::string& problem = trace->fileProblem(); !problem.empty()) {
      pending = "The trace file \"" + *switches.traceFile + "\" cannot be written (" + problem +
                "); this run writes no trace.";
      trace.reset();
    }
  }

  win32::Win32System host;
  win32::Win32DeviceIo deviceIo;
  win32::BuiltInLayer passThrough(deviceIo);
  const layer::LayerRoute builtIn(layer::RouteSlot::builtIn, passThrough);
  layer::LayerSystem system(host, builtIn.entryPoints(),
                            win32::layerChoice(host.osVersion(), switches), trace.get());

  auto takeNotice = [&pending, &passThrough] {
    std::string notice = std::move(pending);
    pending.clear();
    const std::string access = passThrough.takeAccessNotice();
    if (!notice.empty() && !access.empty()) notice += "\r\n";
    return notice + access;
  };
  // Built first, so that the libraries it loads are among the files no output place may name.
  win32::Win32Window window(instance);
  FrontEndFacts facts;
  facts.windowsPlaces = FrontEndFacts::WindowsPlaces{win32::currentDirectory(), win32::longPathName,
                                                     win32::loadedModuleFiles()};
  if (trace) {
    facts.tracePath = *switches.traceFile;
    facts.traceProblem = [&trace] { return trace->writeProblem(); };
  }
  facts.deviceAt = [&system, &passThrough](std::uint8_t hostAdapter, std::uint8_t target) {
    return win32::builtInPlace(system, passThrough, hostAdapter, target);
  };
  // A run that chooses one drive first learns the names of all, through the layer it will use:
  // discovery alone, which sends no drive a command.
  const app::Switches programSwitches = app::readSwitches(args, false);
  if (programSwitches.drive && !programSwitches.unknown && !programSwitches.help) {
    facts.choosableDrives = win32::nameableDrives(system, passThrough, deviceIo);
  }
  facts.drivesNamed = true;
  window.setBoxNotice(takeNotice);
  host.setSessionWindow(
      [&window](const std::optional<std::string>& reason) { window.holdSessionEnd(reason); });
  const int exitCode =
      runProgram(system, window, package::embeddedPackage(), args, std::cout, std::cerr, facts);
  if (trace && !trace->writeProblem().empty()) {
    std::cerr << "The trace is not complete: " << trace->writeProblem() << std::endl;
  }
  if (const std::string notice = takeNotice(); !notice.empty()) std::cerr << notice << std::endl;
  return exitCode;
}
