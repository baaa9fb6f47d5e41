// One case's folder and one started copy of the program in it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace romlift::e2e {

// Bounded waits: how long a window or a process may take to appear or to end under Wine.
inline constexpr DWORD kWaitMs = 60'000;
inline constexpr DWORD kUpdateWaitMs = 180'000;

// A bound stretched by ROMLIFT_E2E_WAIT_SCALE (a whole number up to 20, else 1): Wine in the
// real-kernel guest under TCG runs several times slower than on the machine itself.
DWORD stretched(DWORD ms);

// Polls `done` until it answers true or `ms` (stretched) have passed; answers whether it did.
bool waitUntil(const std::function<bool()>& done, DWORD ms = kWaitMs);

// Where the built files are, as Windows paths.
struct Paths {
  std::string program;     // romlift.exe
  std::string simulator;   // wnaspi32.dll
  std::string scenarios;   // folder of the scenario files
  std::string work;        // folder that receives one fresh folder per case
  std::string screenshot;  // where the window-layout case saves its picture; may be empty
};

class CaseFolder {
 public:
  // Empties (or creates) `name` under the work folder.
  CaseFolder(const Paths& paths, const std::string& name);

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }

  bool putProgram() const;
  // The simulator as "wnaspi32.dll", where the program looks for the layer.
  bool putSimulator() const;
  // A scenario file of the tests as "simdrives.json", where the simulator looks for it.
  bool putScenario(const std::string& scenario) const;

  bool write(const std::string& name, const std::string& bytes) const;
  bool exists(const std::string& name) const;
  std::optional<std::string> read(const std::string& name) const;

 private:
  const Paths& paths_;
  std::string path_;
};

class ProgramRun {
 public:
  // Starts "romlift.exe" in `folder` with the given arguments, in `startIn` (its current
  // directory) or else in `folder`.
  static std::unique_ptr<ProgramRun> start(const CaseFolder& folder, const std::string& args,
                                           const CaseFolder* startIn = nullptr);
  ProgramRun(HANDLE process, DWORD id) : process_(process), id_(id) {}
  // Ends a copy still running (a failed case) so that the next case starts clean.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  HANDLE process() const { return process_; }
  DWORD id() const { return id_; }
  bool running() const;
  bool waitForExit(DWORD ms = kWaitMs) const;
  // The whole 32-bit exit code; nullopt while the process runs.
  std::optional<std::uint32_t> exitCode() const;

 private:
  HANDLE process_;
  DWORD id_;
};

}  // namespace romlift::e2e
