// A host System of the NT line on which no ASPI library loads: what a current Windows without
// wnaspi32.dll gives the layer choice. Everything else answers as on an empty machine.
#pragma once

#include <memory>
#include <string>

#include "seams/system.h"

namespace romlift::win32::test {

class HostWithoutLibrary final : public System {
 public:
  OsVersion version{6, 1, kPlatformWin32Nt};
  int loads = 0;

  std::uint64_t nowMs() override { return 0; }
  void sleepMs(std::uint32_t) override {}
  std::unique_ptr<WorkerThread> startThread(std::function<void()>) override { return nullptr; }
  void* loadLibrary(const std::string&) override {
    ++loads;
    return nullptr;
  }
  GenericProc resolve(void*, const char*) override { return nullptr; }
  void freeLibrary(void*) override {}
  OsVersion osVersion() override { return version; }
  std::string systemDirectory() override { return "C:\\WINDOWS\\system32"; }
  std::string programDirectory() override { return "C:\\romlift"; }
  bool deleteFile(const std::string&) override { return false; }
  bool directoryExists(const std::string&) override { return false; }
  bool createDirectories(const std::string&) override { return false; }
  std::unique_ptr<TextFile> openText(const std::string&, const char*) override { return nullptr; }
  std::optional<std::string> replaceFile(const std::string&, std::string_view) override {
    return "no files here";
  }
  bool activateRunningInstance(const std::string&) override { return false; }
  bool stopRequested() override { return false; }
  bool enableShutdownPrivilege() override { return false; }
  void requestRestart() override {}
};

}  // namespace romlift::win32::test
