// romlift on Linux: the program's window drawn in the terminal, on the computer's CD/DVD drives
// through the SCSI generic driver, or on simulated drives with --simulate.
#include <unistd.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/about.h"
#include "app/program.h"
#include "app/switches.h"
#include "package/embedded/embedded_package.h"
#include "package/package.h"
#include "platform/layer/request_tracer.h"
#include "platform/layer/trace_log.h"
#include "platform/layer/tracing_route.h"
#include "platform/linux_sg/sg_layer.h"
#include "platform/linux_sg/sg_route.h"
#include "platform/posix/posix_system.h"
#include "platform/posix/stop_signals.h"
#include "programs/console/console_options.h"
#include "programs/console/console_window.h"
#include "programs/console/drive_names.h"
#include "sim/scenario.h"
#include "sim/sim_route.h"
#include "sim/sim_system.h"

namespace {

using romlift::posix::kStatusRefused;

// The package's record, for --version.
std::string packageLine(std::span<std::uint8_t> package) {
  if (package.size() != romlift::package::kPackageFileSize) return "firmware package: damaged\n";
  const romlift::package::Package record(
      std::span<std::uint8_t, romlift::package::kPackageFileSize>(
          package.data(), romlift::package::kPackageFileSize));
  return romlift::app::versionText(record);
}

// The system's name and address of each drive the SCSI generic layer carries, by its address.
std::function<std::optional<romlift::DevicePlace>(std::uint8_t, std::uint8_t)> placesOf(
    const romlift::linux_sg::SgLayer& drives) {
  return [&drives](std::uint8_t hostAdapter,
                   std::uint8_t target) -> std::optional<romlift::DevicePlace> {
    for (std::size_t i = 0; i < drives.devices().size(); ++i) {
      const auto address = drives.address(i);
      if (!address || address->hostAdapter != hostAdapter || address->target != target ||
          address->lun != 0) {
        continue;
      }
      const romlift::linux_sg::SgDevice& device = drives.devices()[i];
      return romlift::DevicePlace{device.node, std::to_string(device.address.host) + ":" +
                                                   std::to_string(device.address.channel) + ":" +
                                                   std::to_string(device.address.target) + ":" +
                                                   std::to_string(device.address.lun)};
    }
    return std::nullopt;
  };
}

std::optional<romlift::sim::Scenario> scenarioFor(const romlift::posix::ConsoleOptions& options,
                                                  std::string& error) {
  if (options.scenario) return romlift::sim::loadScenarioFile(*options.scenario, error);
  return romlift::sim::parseScenario(romlift::sim::builtinScenarioText(), error);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace romlift;
  const posix::ConsoleOptions options =
      posix::readConsoleOptions(std::vector<std::string>(argv, argv + argc));
  const auto package = package::embeddedPackage();
  // With the report on standard output, standard output takes the report alone: the window
  // and everything else a person reads go to standard error.
  std::ostream& screen = options.reportToStandardOutput() ? std::cerr : std::cout;
  const bool screenIsTerminal =
      isatty(options.reportToStandardOutput() ? STDERR_FILENO : STDOUT_FILENO) == 1;
  FrontEndFacts facts;
  facts.given = options.given;
  // A run refused before it started says why in one line, and in the report where one is
  // asked for.
  const auto refuse = [&](const std::string& why) {
    std::cerr << why << "\n";
    posix::PosixSystem host(screen);
    posix::ConsoleWindow window(std::cin, screen, false, false);
    refuseCommandLine(host, window, package, options.programArgs, options.reportPlace, why,
                      std::cout, std::cerr, facts);
    return kStatusRefused;
  };
  if (options.refusal) return refuse(*options.refusal);
  if (options.help) {
    std::cout << posix::kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << packageLine(package);
    return 0;
  }
  posix::installStopSignals();

  std::unique_ptr<layer::TraceLog> trace;
  if (options.trace) {
    trace = std::make_unique<layer::TraceLog>(*options.trace);
    if (const std::string& problem = trace->fileProblem(); !problem.empty()) {
      return refuse("romlift: trace " + *options.trace + ": " + problem);
    }
    facts.tracePath = *options.trace;
    facts.traceProblem = [&trace] { return trace->writeProblem(); };
  }

  posix::ConsoleWindow window(std::cin, screen, screenIsTerminal, isatty(STDIN_FILENO) != 1);
  posix::PosixSystem host(screen);
  // Said on standard error at the end too, where a script reads it.
  const auto traceNotice = [&trace] {
    if (trace && !trace->writeProblem().empty()) {
      std::cerr << "romlift: the trace is not complete: " << trace->writeProblem() << "\n";
    }
  };

  if (!options.simulate) {
    linux_sg::SystemSgCalls calls;
    // A held drive is given back when the layer goes, and by a fatal signal's handler.
    linux_sg::SgLayer drives(calls, std::cerr, &linux_sg::processReleaseWrites());
    posix::setReleaseOnFatalSignal(&linux_sg::releaseHeldDrivesNow);
    // Each command goes to its drive's node as it is, and with --trace is recorded in front of
    // it; the drives are found among the devices the layer attached.
    std::optional<linux_sg::SgRoute> route;
    std::optional<layer::TracingRoute> traced;
    if (options.aspiOnly) {
      screen << "romlift: ASPI library only: Linux has none, so the program finds no drive.\n"
                "To see an update on simulated drives, run: romlift --simulate\n";
    } else {
      // A check only looks; any other run may update a drive, so it takes only drives it can
      // hold for that.
      const bool check = app::readSwitches(options.programArgs, false).check;
      // Said before the window opens, where the user reads it.
      const std::vector<UnusableDrive> unusable =
          drives.attach(check ? linux_sg::DriveUse::check : linux_sg::DriveUse::update);
      for (const UnusableDrive& drive : unusable) {
        std::cerr << drive.message << "\n";
        facts.driveListNotes.push_back(drive.message);
      }
      if (drives.devices().empty() && unusable.empty()) {
        const std::string none = std::string(
                                     "no CD/DVD drive to use among the SCSI generic "
                                     "devices (") +
                                 linux_sg::kScsiGenericClass + "; the sg driver provides them)";
        std::cerr << "romlift: " << none << ".\n";
        facts.driveListNotes.push_back(none);
      }
      route.emplace(drives, unusable);
      if (trace) traced.emplace(*route, host, *trace, linux_sg::SgRoute::kDefaultTimeout);
      facts.route = traced ? static_cast<Route*>(&*traced) : &*route;
      facts.deviceAt = placesOf(drives);
      facts.choosableDrives = posix::choosableOf(drives);
      facts.drivesNamed = true;
    }
    // Only the ASPI library, which Linux does not have, is looked for through the system.
    std::optional<layer::RequestTracer> aspiTrace;
    if (trace && !facts.route) facts.aspiTrace = &aspiTrace.emplace(host, *trace);
    const int code =
        runProgram(host, window, package, options.programArgs, std::cout, std::cerr, facts);
    traceNotice();
    return code;
  }

  std::string error;
  std::optional<sim::Scenario> scenario = scenarioFor(options, error);
  if (!scenario) {
    return refuse("romlift: scenario " + options.scenario.value_or("(built-in)") + ": " + error);
  }
  facts.choosableDrives = posix::choosableOf(*scenario);
  facts.drivesNamed = true;
  sim::SimMachineOptions machine;
  machine.onRestart = [&screen] {
    screen << "Restart requested: the simulated computer would restart now (nothing is "
              "carried out).\n";
  };
  sim::SimSystem simulated(host, std::move(*scenario), machine);
  if (const std::string& problem = simulated.simulator().setupProblem(); !problem.empty()) {
    return refuse("romlift: scenario " + options.scenario.value_or("(built-in)") + ": " + problem);
  }
  // The simulated drives are a route of their own; "--aspionly" reaches them through the
  // simulated ASPI library instead, as the Windows program reaches a real one.
  sim::SimRoute route(simulated.simulator());
  std::optional<layer::TracingRoute> traced;
  if (!options.aspiOnly) {
    if (trace) traced.emplace(route, simulated, *trace, sim::SimRoute::kDefaultTimeout);
    facts.route = traced ? static_cast<Route*>(&*traced) : &route;
  }
  std::optional<layer::RequestTracer> aspiTrace;
  if (trace && !facts.route) facts.aspiTrace = &aspiTrace.emplace(simulated, *trace);
  const int code =
      runProgram(simulated, window, package, options.programArgs, std::cout, std::cerr, facts);
  traceNotice();
  return code;
}
