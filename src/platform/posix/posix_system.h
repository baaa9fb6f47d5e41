// The System of the Linux console: the wall clock, threads and files of POSIX. There is no
// ASPI layer and no instance window on Linux; a restart is left to the user.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>

#include "platform/posix/login_hold.h"
#include "platform/posix/power_supply.h"
#include "seams/system.h"

namespace romlift::posix {

// What the machine is, for holding it and reading its power: the real ones unless a test gives
// its own.
struct PosixMachine {
  std::filesystem::path powerSupplies = kPowerSupplyClass;
  // Null: the system bus, opened when the machine is first held.
  LoginBus* loginBus = nullptr;
};

class PosixSystem final : public System {
 public:
  // `notices` receives what the console tells the user outside the window (a restart request).
  explicit PosixSystem(std::ostream& notices, PosixMachine machine = {});

  std::uint64_t nowMs() override;
  void sleepMs(std::uint32_t ms) override;
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override;
  void* loadLibrary(const std::string& path) override;
  GenericProc resolve(void* library, const char* name) override;
  void freeLibrary(void* library) override;
  OsVersion osVersion() override;
  std::string systemDirectory() override;
  std::string programDirectory() override;
  bool deleteFile(const std::string& path) override;
  bool directoryExists(const std::string& path) override;
  bool createDirectories(const std::string& path) override;
  std::unique_ptr<TextFile> openText(const std::string& path, const char* mode) override;
  std::optional<std::string> replaceFile(const std::string& path,
                                         std::string_view contents) override;
  bool activateRunningInstance(const std::string& title) override;
  // Set by SIGTERM, SIGINT, SIGHUP or SIGQUIT once main has installed the handlers
  // (stop_signals.h).
  bool stopRequested() override;
  // A logind inhibitor (shutdown, sleep, idle; mode block).
  MachineHoldResult holdMachine(const std::string& who, const std::string& why) override;
  PowerState powerState() override;
  bool enableShutdownPrivilege() override;
  void requestRestart() override;

 private:
  std::ostream& notices_;
  PosixMachine machine_;
  std::unique_ptr<LoginBus> systemBus_;
};

}  // namespace romlift::posix
