// romlift on Linux: the program's window drawn in the terminal, on the computer's CD/DVD drives
// through the SCSI generic driver, or on simulated drives with --simulate.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/switches.h"
#include "package/embedded/embedded_package.h"
#include "platform/forwarding_system.h"
#include "platform/layer/layer_system.h"
#include "platform/layer/trace_log.h"
#include "platform/linux_sg/sg_layer.h"
#include "platform/posix/posix_system.h"
#include "platform/posix/stop_signals.h"
#include "programs/console/console_options.h"
#include "programs/console/console_window.h"
#include "sim/scenario.h"
#include "sim/sim_system.h"

namespace {

// Not an exit code of the program: the console could not start its simulation or its trace.
constexpr int kStatusNotStarted = 2;

// The console's system with what the Linux layer knows of the drives: those it could not use,
// and those it lets go once identification is over.
class SgDrivesSystem final : public romlift::ForwardingSystem {
 public:
  SgDrivesSystem(romlift::System& host, romlift::linux_sg::SgLayer& layer,
                 std::vector<romlift::UnusableDrive> unusable)
      : ForwardingSystem(host), layer_(layer), unusable_(std::move(unusable)) {}

  std::vector<romlift::UnusableDrive> unusableDrives() override { return unusable_; }
  void onlyDevicesNeeded(const std::vector<romlift::AspiDeviceAddress>& needed) override {
    layer_.keepOnly(needed);
  }

 private:
  romlift::linux_sg::SgLayer& layer_;
  std::vector<romlift::UnusableDrive> unusable_;
};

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
  if (options.help) {
    std::cout << posix::kUsage;
    return 0;
  }
  posix::installStopSignals();

  std::unique_ptr<layer::TraceLog> trace;
  if (options.trace) {
    trace = std::make_unique<layer::TraceLog>(*options.trace);
    if (const std::string& problem = trace->fileProblem(); !problem.empty()) {
      std::cerr << "romlift: trace " << *options.trace << ": " << problem << "\n";
      return kStatusNotStarted;
    }
  }
  const layer::LayerChoice choice =
      options.aspiOnly ? layer::LayerChoice::libraryOnly : layer::LayerChoice::libraryThenBuiltIn;

  posix::ConsoleWindow window(std::cin, std::cout, isatty(STDOUT_FILENO) == 1,
                              isatty(STDIN_FILENO) != 1);
  posix::PosixSystem host(std::cout);
  const auto package = package::embeddedPackage();

  if (!options.simulate) {
    linux_sg::SystemSgCalls calls;
    // A held drive is given back when the layer goes, and by a fatal signal's handler.
    linux_sg::SgLayer drives(calls, std::cerr, &linux_sg::processReleaseWrites());
    posix::setReleaseOnFatalSignal(&linux_sg::releaseHeldDrivesNow);
    std::optional<layer::LayerRoute> route;
    std::vector<UnusableDrive> unusable;
    if (options.aspiOnly) {
      std::cout << "romlift: ASPI library only: Linux has none, so the program finds no drive.\n"
                   "To see an update on simulated drives, run: romlift --simulate\n";
    } else {
      // A check only looks; any other run may update a drive, so it takes only drives it can
      // hold for that.
      const bool check = app::readSwitches(options.programArgs, false).check;
      // Said before the window opens, where the user reads it.
      unusable = drives.attach(check ? linux_sg::DriveUse::check : linux_sg::DriveUse::update);
      for (const UnusableDrive& drive : unusable) std::cerr << drive.message << "\n";
      if (drives.devices().empty() && unusable.empty()) {
        std::cerr << "romlift: no CD/DVD drive to use among the SCSI generic devices ("
                  << linux_sg::kScsiGenericClass << "; the sg driver provides them).\n";
      }
      route.emplace(layer::RouteSlot::builtIn, drives);
    }
    std::optional<layer::AspiEntryPoints> builtIn;
    if (route) builtIn = route->entryPoints();
    SgDrivesSystem drivesSystem(host, drives, std::move(unusable));
    layer::LayerSystem system(drivesSystem, builtIn, choice, trace.get());
    return runProgram(system, window, package, options.programArgs);
  }

  std::string error;
  std::optional<sim::Scenario> scenario = scenarioFor(options, error);
  if (!scenario) {
    std::cerr << "romlift: scenario " << options.scenario.value_or("(built-in)") << ": " << error
              << "\n";
    return kStatusNotStarted;
  }
  sim::SimMachineOptions machine;
  machine.onRestart = [] {
    std::cout << "Restart requested: the simulated computer would restart now (nothing is "
                 "carried out).\n";
  };
  sim::SimSystem simulated(host, std::move(*scenario), machine);
  if (const std::string& problem = simulated.simulator().setupProblem(); !problem.empty()) {
    std::cerr << "romlift: scenario " << options.scenario.value_or("(built-in)") << ": " << problem
              << "\n";
    return kStatusNotStarted;
  }
  layer::LayerSystem system(simulated, std::nullopt, choice, trace.get());
  return runProgram(system, window, package, options.programArgs);
}
