/*
 * Answers the simulated machine's system calls. Time, sleeps and worker threads go to the
 * scenario's clock, virtual or wall. The ASPI library is handed out as the simulator object
 * itself, only at the paths the options place it, and its two entry points resolve to the routed
 * functions. Deletions, restarts, privilege and hold requests are counted or traced here and never
 * reach the host, and power is read from the scenario.
 */
#include "sim/sim_system.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace romlift::sim {

namespace {

// Joined to each configured directory with a backslash in aspiLiesAt().
constexpr const char* kLibraryName = "wnaspi32.dll";

// Windows compares file names without regard to case.
bool samePath(const std::string& a, const std::string& b) {
  // The four-iterator form of std::equal is false when lengths differ, so a mere prefix never
  // matches; the cast to unsigned char keeps tolower defined for bytes above 7Fh.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

SimSystem::SimSystem(System& host, Scenario scenario, SimMachineOptions options)
    : ForwardingSystem(host), options_(std::move(options)), virtualTime_(scenario.virtualTime) {
  // The clock is made before the simulator, which keeps a reference to it; clock_ is declared
  // before simulator_, so it is also destroyed after it.
  if (scenario.virtualTime) {
    clock_ = std::make_unique<VirtualClock>();
  } else {
    clock_ = std::make_unique<WallClock>();
  }
  simulator_ = std::make_unique<Simulator>(std::move(scenario), *clock_);
  // active_ is declared last, so it is destroyed first and the routed entry points stop reaching
  // the simulator before it goes.
  active_ = std::make_unique<ActiveSimulator>(*simulator_);
}

SimSystem::~SimSystem() = default;

std::uint64_t SimSystem::nowMs() {
  return clock_->nowMs();
}

void SimSystem::sleepMs(std::uint32_t ms) {
  clock_->delay(ms);
}

void SimSystem::beginFineSleeps() {
  if (!virtualTime_) ForwardingSystem::beginFineSleeps();
}

void SimSystem::endFineSleeps() {
  if (!virtualTime_) ForwardingSystem::endFineSleeps();
}

std::unique_ptr<WorkerThread> SimSystem::startThread(std::function<void()> body) {
  return clock_->startThread(std::move(body));
}

bool SimSystem::aspiLiesAt(const std::string& path) {
  const bool inSystem =
      options_.aspiPlace == AspiPlace::systemDirectory || options_.aspiPlace == AspiPlace::both;
  const bool inProgram =
      options_.aspiPlace == AspiPlace::programDirectory || options_.aspiPlace == AspiPlace::both;
  // With AspiPlace::both, a path in either directory matches; with nowhere, neither flag is set
  // and every path fails.
  if (inSystem && samePath(path, options_.systemDirectory + "\\" + kLibraryName)) return true;
  return inProgram && samePath(path, options_.programDirectory + "\\" + kLibraryName);
}

// The only file the program deletes is the ASPI layer's; true when the simulated machine has
// one at that path.
bool SimSystem::deleteFile(const std::string& path) {
  // Every deletion is traced, even of a path that is not the library; the result only says whether
  // the simulated machine had the library there.
  simulator_->recordFileDeletion(path);
  return aspiLiesAt(path);
}

void* SimSystem::loadLibrary(const std::string& path) {
  libraryRequests.push_back(path);
  if (!aspiLiesAt(path)) return nullptr;
  ++libraryLoads;
  // The simulator's address serves as the library handle; resolve() and freeLibrary() recognise it
  // by comparing against it.
  return simulator_.get();
}

GenericProc SimSystem::resolve(void* library, const char* name) {
  // A handle other than the one loadLibrary() gave, or a null name, resolves to nothing.
  if (library != simulator_.get() || name == nullptr) return nullptr;
  const std::string entry(name);
  // GenericProc is the generic function pointer type that every entry point is carried as.
  if (entry == "GetASPI32SupportInfo") {
    return reinterpret_cast<GenericProc>(&routedGetASPI32SupportInfo);
  }
  if (entry == "SendASPI32Command") {
    return reinterpret_cast<GenericProc>(&routedSendASPI32Command);
  }
  return nullptr;
}

void SimSystem::freeLibrary(void* library) {
  // Frees of handles this object never gave out are not counted.
  if (library == simulator_.get()) ++libraryFrees;
}

bool SimSystem::enableShutdownPrivilege() {
  ++privilegeRequests;
  // Always granted on the simulated machine.
  return true;
}

namespace {

class SimHold final : public MachineHold {
 public:
  explicit SimHold(int& releases) : releases_(releases) {}
  // Each hold handed out adds one release when it is destroyed.
  ~SimHold() override { ++releases_; }
  SimHold(const SimHold&) = delete;
  SimHold& operator=(const SimHold&) = delete;

 private:
  int& releases_;
};

}  // namespace

MachineHoldResult SimSystem::holdMachine(const std::string& who, const std::string& why) {
  holdRequests.push_back(who + ": " + why);
  if (!simulator_->scenario().machineHold) {
    // A null hold with a reason tells the caller the scenario refuses holds.
    return {nullptr, "the simulated computer cannot be held (its scenario says so)"};
  }
  return {std::make_unique<SimHold>(holdReleases), {}};
}

PowerState SimSystem::powerState() {
  const Scenario& scenario = simulator_->scenario();
  PowerState power;
  // A power string other than these two leaves the source at PowerState's default.
  if (scenario.power == "mains") power.source = PowerState::Source::mains;
  if (scenario.power == "battery") power.source = PowerState::Source::battery;
  power.percent = scenario.batteryPercent;
  return power;
}

void SimSystem::requestRestart() {
  ++restartRequests;
  // onRestart is optional; the request is counted either way.
  if (options_.onRestart) options_.onRestart();
}

}  // namespace romlift::sim
