// The System seam on Windows: real time, threads, libraries, files and the restart request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "seams/system.h"

namespace romlift::win32 {

class Win32System final : public System {
 public:
  // Loads the timer library at once, so that it is among the program's files from the start.
  Win32System();

  std::uint64_t nowMs() override;
  void sleepMs(std::uint32_t ms) override;
  // A timer period of 1 ms, which Sleep follows.
  void beginFineSleeps() override;
  void endFineSleeps() override;

  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override;

  void* loadLibrary(const std::string& path) override;
  GenericProc resolve(void* library, const char* name) override;
  void freeLibrary(void* library) override;

  OsVersion osVersion() override;
  std::string systemDirectory() override;
  std::string programDirectory() override;
  bool deleteFile(const std::string& path) override;
  // The window's close box is locked during an update; nothing else asks the program to stop.
  bool stopRequested() override { return false; }

  bool directoryExists(const std::string& path) override;
  bool createDirectories(const std::string& path) override;
  std::unique_ptr<TextFile> openText(const std::string& path, const char* mode) override;
  std::optional<std::string> replaceFile(const std::string& path,
                                         std::string_view contents) override;

  bool activateRunningInstance(const std::string& title) override;

  // The window that refuses the end of the session while a hold lasts and says why; none is
  // told where none is given.
  using SessionWindow = std::function<void(const std::optional<std::string>& reason)>;
  void setSessionWindow(SessionWindow window) { sessionWindow_ = std::move(window); }

  // Keeps the system awake (SetThreadExecutionState) and has the session window refuse the end
  // of the session, naming the drive, until the last hold goes.
  MachineHoldResult holdMachine(const std::string& who, const std::string& why) override;
  // GetSystemPowerStatus: on battery while the AC line is off, with the charge where known.
  PowerState powerState() override;
  bool enableShutdownPrivilege() override;
  void requestRestart() override;

 private:
  static constexpr unsigned kFineSleepPeriodMs = 1;
  // The millisecond count wraps after 49.7 days; these extend it to 64 bits.
  std::uint32_t lastTick_ = 0;
  std::uint64_t tickHigh_ = 0;
  SessionWindow sessionWindow_;

  class Hold;
  // The reasons of the holds that last, oldest first, by the number each was given.
  void holdTaken(std::uint64_t number, std::string reason);
  void holdGone(std::uint64_t number);
  void showHolds();
  std::vector<std::pair<std::uint64_t, std::string>> holds_;
  std::uint64_t nextHold_ = 0;
};

}  // namespace romlift::win32
