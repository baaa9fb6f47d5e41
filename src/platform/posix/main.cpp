// romlift on Linux: the program's window drawn in the terminal, on simulated drives with
// --simulate, otherwise on a machine without drive access.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "package/embedded/embedded_package.h"
#include "platform/posix/console_options.h"
#include "platform/posix/console_window.h"
#include "platform/posix/posix_system.h"
#include "platform/posix/stop_signals.h"
#include "sim/scenario.h"
#include "sim/sim_system.h"

namespace {

// Not an exit code of the program: the console could not start its simulation.
constexpr int kStatusBadScenario = 2;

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
  // Installed before the window and system are built, so a stop signal during setup is recorded
  // instead of ending the program.
  posix::installStopSignals();

  // Progress is redrawn in place only when standard output is a terminal; input is echoed when
  // standard input is not a terminal, so piped answers show in the transcript.
  posix::ConsoleWindow window(std::cin, std::cout, isatty(STDOUT_FILENO) == 1,
                              isatty(STDIN_FILENO) != 1);
  posix::PosixSystem host(std::cout);
  const auto package = package::embeddedPackage();

  // Without --simulate the program runs on the host system itself, whose library loading always
  // fails, so discovery finds no drive.
  if (!options.simulate) {
    std::cout << "romlift: this console has no drive access on Linux, so it finds no drive.\n"
                 "To see an update on simulated drives, run: romlift --simulate\n";
    return runProgram(host, window, package, options.programArgs);
  }

  std::string error;
  std::optional<sim::Scenario> scenario = scenarioFor(options, error);
  // A scenario that cannot be loaded or parsed ends the run before the program starts; the message
  // names the file, or "(built-in)" when none was given.
  if (!scenario) {
    std::cerr << "romlift: scenario " << options.scenario.value_or("(built-in)") << ": " << error
              << "\n";
    return kStatusBadScenario;
  }
  sim::SimMachineOptions machine;
  machine.onRestart = [] {
    std::cout << "Restart requested: the simulated computer would restart now (nothing is "
                 "carried out).\n";
  };
  // SimSystem is built on the host and takes the scenario by move, so `scenario` is not used after
  // this line.
  sim::SimSystem system(host, std::move(*scenario), machine);
  return runProgram(system, window, package, options.programArgs);
}
