// The System of a simulated machine: files, directories and the single-instance search go to a
// host System; the rest is answered here: the scenario's clock (virtual or wall), worker
// threads on that clock, a Windows version and system directory of choice, the simulated ASPI
// layer handed out by loadLibrary for the paths where it is placed, a file deletion, recorded
// in the trace and never done on the host, and the restart, recorded and reported, never
// carried out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "seams/forwarding_system.h"
#include "sim/aspi_route.h"
#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/simulator.h"

namespace romlift::sim {

// Where the simulated wnaspi32.dll lies.
enum class AspiPlace { programDirectory, systemDirectory, both, nowhere };

struct SimMachineOptions {
  OsVersion osVersion{5, 1, kPlatformWin32Nt};  // Windows XP
  std::string systemDirectory = "C:\\WINDOWS\\system32";
  // The folder of the simulated program. Its library is a file of the simulated machine: a
  // deletion of it is a trace line, never carried out on the host.
  std::string programDirectory = "C:\\romlift";
  AspiPlace aspiPlace = AspiPlace::both;
  // Told when the program asks for the restart (the console prints it).
  std::function<void()> onRestart;
};

class SimSystem : public ForwardingSystem {
 public:
  // `host` outlives this. The simulator is made the target of the routed entry points for the
  // life of this object.
  SimSystem(System& host, Scenario scenario, SimMachineOptions options = {});
  ~SimSystem() override;
  SimSystem(const SimSystem&) = delete;
  SimSystem& operator=(const SimSystem&) = delete;

  Simulator& simulator() { return *simulator_; }
  SimClock& clock() { return *clock_; }
  SimMachineOptions& options() { return options_; }

  // What the program did.
  std::vector<std::string> libraryRequests;  // every path given to loadLibrary
  int libraryLoads = 0;                      // loads that handed out the layer
  int libraryFrees = 0;
  int privilegeRequests = 0;
  int restartRequests = 0;
  // The holds against sleep and shutdown asked for ("who: why"), and how many were let go.
  std::vector<std::string> holdRequests;
  int holdReleases = 0;

  std::uint64_t nowMs() override;
  void sleepMs(std::uint32_t ms) override;
  // The host's fine sleeps serve a wall clock; virtual time has no timer to make finer.
  void beginFineSleeps() override;
  void endFineSleeps() override;
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override;
  void* loadLibrary(const std::string& path) override;
  GenericProc resolve(void* library, const char* name) override;
  void freeLibrary(void* library) override;
  OsVersion osVersion() override { return options_.osVersion; }
  std::string systemDirectory() override { return options_.systemDirectory; }
  std::string programDirectory() override { return options_.programDirectory; }
  bool deleteFile(const std::string& path) override;
  bool enableShutdownPrivilege() override;
  void requestRestart() override;
  // The scenario's computer: its power, and a hold where the scenario lets it be held. Neither
  // reaches the host.
  MachineHoldResult holdMachine(const std::string& who, const std::string& why) override;
  PowerState powerState() override;

 private:
  bool aspiLiesAt(const std::string& path);

  SimMachineOptions options_;
  bool virtualTime_;
  std::unique_ptr<SimClock> clock_;
  std::unique_ptr<Simulator> simulator_;
  std::unique_ptr<ActiveSimulator> active_;
};

}  // namespace romlift::sim
