// An in-memory System for tests: files and directories live in maps, the current directory is
// fixed, the clock is a counter that sleeps advance, threads run their body at once, and no
// library loads (an ASPI layer that is not there). Restart, privilege and deletions are
// recorded, never carried out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "seams/system.h"

namespace romlift::test {

class FakeSystem : public System {
 public:
  // --- Configuration and what happened ------------------------------------------------------
  OsVersion version{5, 1, kPlatformWin32Nt};
  std::string systemDir = "C:\\WINDOWS\\system32";
  std::string programDir = "C:\\romlift";
  std::map<std::string, std::string> files;  // path -> content
  std::set<std::string> directories;
  // replaceFile refuses these paths, as a folder without write access does.
  std::set<std::string> unwritablePaths;
  bool runningInstance = false;  // answer of activateRunningInstance
  bool privilegeGranted = true;  // answer of enableShutdownPrivilege
  bool stopRequest = false;      // answer of stopRequested
  bool threadsFail = false;      // startThread answers null
  // Called after each sleep has moved the clock: what a layer's own thread would do meanwhile.
  std::function<void()> afterSleep;

  std::uint64_t clockMs = 0;
  std::vector<std::uint32_t> sleeps;
  int fineSleepRequests = 0;                 // beginFineSleeps calls
  int fineSleepsOpen = 0;                    // begun and not yet ended
  std::vector<std::string> loadedLibraries;  // every path asked for
  std::vector<std::string> deletedFiles;     // every path asked to delete
  std::vector<std::string> activationTitles;
  int privilegeRequests = 0;
  int restartRequests = 0;

  // --- System -------------------------------------------------------------------------------
  std::uint64_t nowMs() override { return clockMs; }
  void sleepMs(std::uint32_t ms) override;
  void beginFineSleeps() override {
    ++fineSleepRequests;
    ++fineSleepsOpen;
  }
  void endFineSleeps() override { --fineSleepsOpen; }
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override;
  void* loadLibrary(const std::string& path) override;
  GenericProc resolve(void* library, const char* name) override;
  void freeLibrary(void* library) override;
  OsVersion osVersion() override { return version; }
  std::string systemDirectory() override { return systemDir; }
  std::string programDirectory() override { return programDir; }
  bool deleteFile(const std::string& path) override;
  bool directoryExists(const std::string& path) override;
  bool createDirectories(const std::string& path) override;
  std::unique_ptr<TextFile> openText(const std::string& path, const char* mode) override;
  std::optional<std::string> replaceFile(const std::string& path,
                                         std::string_view contents) override;
  bool activateRunningInstance(const std::string& title) override;
  bool stopRequested() override { return stopRequest; }
  bool enableShutdownPrivilege() override;
  void requestRestart() override;
};

}  // namespace romlift::test
