// romlift.exe: the Windows window and system around the shared entry flow, with the route the
// run reaches its drives by: the ASPI library where the program loads it from, else (NT line 5.0
// and later, without "/aspionly") the CD-ROM class devices through the system's pass-through;
// "/trace=FILE" records every request at the library's entry points, or every command given to
// the CD-ROM route, and "/drive=" names one drive as that route reaches it.
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/switches.h"
#include "package/embedded/embedded_package.h"
#include "platform/layer/request_tracer.h"
#include "platform/layer/trace_log.h"
#include "platform/layer/tracing_route.h"
#include "platform/win32/layer_switches.h"
#include "platform/win32/library_first_route.h"
#include "platform/win32/library_search.h"
#include "platform/win32/loaded_files.h"
#include "platform/win32/passthrough/cdrom_route.h"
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
  // The library's entry points, traced with "/trace=".
  std::optional<layer::RequestTracer> aspiTrace;
  if (trace) aspiTrace.emplace(host, *trace);
  layer::RequestTracer* libraryTrace = aspiTrace ? &*aspiTrace : nullptr;
  // Without the library, the CD-ROM route, its commands traced in front of it; the run's own
  // discovery decides, loading the library once from where it always does.
  win32::Win32DeviceIo deviceIo;
  win32::CdromRoute cdrom(deviceIo);
  std::optional<layer::TracingRoute> traced;
  if (trace) traced.emplace(cdrom, host, *trace, win32::CdromRoute::kDefaultTimeout);
  const bool builtInAllowed =
      win32::layerChoice(host.osVersion(), switches) == layer::LayerChoice::libraryThenBuiltIn;
  Route* builtIn = nullptr;
  if (builtInAllowed) builtIn = traced ? static_cast<Route*>(&*traced) : &cdrom;
  win32::LibraryFirstRoute route(host, builtIn, libraryTrace);

  auto takeNotice = [&pending, &cdrom] {
    std::string notice = std::move(pending);
    pending.clear();
    const std::string access = cdrom.takeAccessNotice();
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
  facts.route = &route;
  facts.deviceAt = [&route, &cdrom](std::uint8_t hostAdapter, std::uint8_t target) {
    return win32::builtInPlace(route, cdrom, hostAdapter, target);
  };
  // A run that chooses one drive first learns the names of all, through the route it will use:
  // discovery alone, which sends no drive a command.
  const app::Switches programSwitches = app::readSwitches(args, false);
  if (programSwitches.drive && !programSwitches.unknown && !programSwitches.help) {
    facts.choosableDrives =
        win32::nameableDrives(host, builtInAllowed ? &cdrom : nullptr, deviceIo, libraryTrace);
  }
  facts.drivesNamed = true;
  window.setBoxNotice(takeNotice);
  host.setSessionWindow(
      [&window](const std::optional<std::string>& reason) { window.holdSessionEnd(reason); });
  const int exitCode =
      runProgram(host, window, package::embeddedPackage(), args, std::cout, std::cerr, facts);
  if (trace && !trace->writeProblem().empty()) {
    std::cerr << "The trace is not complete: " << trace->writeProblem() << std::endl;
  }
  if (const std::string notice = takeNotice(); !notice.empty()) std::cerr << notice << std::endl;
  return exitCode;
}
