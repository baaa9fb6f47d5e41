/*
 * Prepares a fresh folder for each case and starts the program in it. The folder is emptied on
 * construction and then filled with the program, the simulator and a scenario under the names they
 * are looked for by. ProgramRun holds the started process's handle. It answers whether the process
 * runs and what its exit code was. It also terminates the process when a case leaves it running.
 * Every bounded wait goes through stretched, so one environment variable scales them all.
 */
#include "program_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace romlift::e2e {
namespace {

// Empties a folder depth first, removing each subfolder after its contents; failures to delete are
// ignored.
void removeContents(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    // `continue` in a do-while still reaches the FindNextFileA condition, so the dot entries are
    // skipped without ending the loop.
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      removeContents(path);
      RemoveDirectoryA(path.c_str());
    } else {
      // Clearing the attributes first lets read-only files be deleted too.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

DWORD stretched(DWORD ms) {
  // Read once per process. For example, "3" makes 60000 ms into 180000 ms. An unset variable, a
  // value that does not fit in the buffer, "0", or "25" all give 1.
  static const DWORD scale = [] {
    char value[8] = {};
    const DWORD length = GetEnvironmentVariableA("ROMLIFT_E2E_WAIT_SCALE", value, sizeof value);
    // GetEnvironmentVariableA answers the needed size when the value does not fit, so `length <
    // sizeof value` means the value was copied whole.
    const unsigned long parsed =
        length > 0 && length < sizeof value ? std::strtoul(value, nullptr, 10) : 1;
    return static_cast<DWORD>(parsed >= 1 && parsed <= 20 ? parsed : 1);
  }();
  return ms * scale;
}

bool waitUntil(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + stretched(ms);
  for (;;) {
    // done is asked before the deadline check, so even a zero bound gets one try.
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

CaseFolder::CaseFolder(const Paths& paths, const std::string& name)
    : paths_(paths), path_(paths.work + "\\" + name) {
  // Both calls may fail because the folder already exists; that is fine, since the contents are
  // removed next.
  CreateDirectoryA(paths.work.c_str(), nullptr);
  CreateDirectoryA(path_.c_str(), nullptr);
  removeContents(path_);
}

bool CaseFolder::putProgram() const {
  // FALSE for bFailIfExists lets a copy replace one left by an earlier put.
  return CopyFileA(paths_.program.c_str(), file("romlift.exe").c_str(), FALSE) != 0;
}

bool CaseFolder::putSimulator() const {
  return CopyFileA(paths_.simulator.c_str(), file("wnaspi32.dll").c_str(), FALSE) != 0;
}

bool CaseFolder::putScenario(const std::string& scenario) const {
  const std::string source = paths_.scenarios + "\\" + scenario;
  return CopyFileA(source.c_str(), file("simdrives.json").c_str(), FALSE) != 0;
}

bool CaseFolder::exists(const std::string& name) const {
  return GetFileAttributesA(file(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> CaseFolder::read(const std::string& name) const {
  // Binary mode keeps "\r\n" as written, so cases can compare exact bytes.
  std::ifstream in(file(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool CaseFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

std::unique_ptr<ProgramRun> ProgramRun::start(const CaseFolder& folder, const std::string& args,
                                              const CaseFolder* startIn) {
  const std::string program = folder.file("romlift.exe");
  std::string line = "\"" + program + "\"";
  if (!args.empty()) line += " " + args;
  // CreateProcessA may write into its command-line argument, so the line is passed as a writable
  // copy.
  std::vector<char> commandLine(line.begin(), line.end());
  commandLine.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      (startIn != nullptr ? *startIn : folder).path().c_str(), &startup,
                      &started)) {
    return nullptr;
  }
  // Only the process handle is kept; the thread handle would otherwise stay open.
  CloseHandle(started.hThread);
  // Let it reach its message loop (or its first box) before the case looks for windows.
  WaitForInputIdle(started.hProcess, stretched(kWaitMs));
  return std::make_unique<ProgramRun>(started.hProcess, started.dwProcessId);
}

ProgramRun::~ProgramRun() {
  if (running()) {
    // Exit code 1 marks the forced end; the wait lets the process go before its handle is closed.
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kWaitMs);
  }
  CloseHandle(process_);
}

bool ProgramRun::running() const {
  // A zero timeout only tests the state: WAIT_TIMEOUT means the process has not yet ended.
  return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool ProgramRun::waitForExit(DWORD ms) const {
  return WaitForSingleObject(process_, stretched(ms)) == WAIT_OBJECT_0;
}

std::optional<std::uint32_t> ProgramRun::exitCode() const {
  // Checked first because GetExitCodeProcess gives STILL_ACTIVE for a live process, which could
  // not be told apart from a real exit code.
  if (running()) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(process_, &code)) return std::nullopt;
  return static_cast<std::uint32_t>(code);
}

}  // namespace romlift::e2e
