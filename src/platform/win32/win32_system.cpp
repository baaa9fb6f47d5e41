#include "platform/win32/win32_system.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/library_search.h"
#include "platform/win32/stream_mode.h"

namespace romlift::win32 {
namespace {

// The longest path GetModuleFileNameA is asked to fill (the long-path limit of Windows).
constexpr std::size_t kMaxModulePath = 32'768;

class Win32Thread final : public WorkerThread {
 public:
  Win32Thread(HANDLE handle, std::unique_ptr<std::function<void()>> body)
      : handle_(handle), body_(std::move(body)) {}
  ~Win32Thread() override {
    // The body belongs to this object: it must not go while the thread still runs it.
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
  }
  Win32Thread(const Win32Thread&) = delete;
  Win32Thread& operator=(const Win32Thread&) = delete;

  bool waitFor(std::uint32_t ms) override {
    return WaitForSingleObject(handle_, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
  std::unique_ptr<std::function<void()>> body_;
};

DWORD WINAPI runThreadBody(LPVOID parameter) {
  (*static_cast<std::function<void()>*>(parameter))();
  return 0;
}

class StdioTextFile final : public TextFile {
 public:
  explicit StdioTextFile(std::FILE* file) : file_(file) {}
  ~StdioTextFile() override { std::fclose(file_); }
  StdioTextFile(const StdioTextFile&) = delete;
  StdioTextFile& operator=(const StdioTextFile&) = delete;

  bool write(std::string_view text) override {
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
           std::fflush(file_) == 0;
  }

 private:
  std::FILE* file_;
};

// The multimedia timer calls, from winmm.dll in the system folder: it is no library Windows always
// takes from there, so it is not imported, where a file of its name beside the program would be
// loaded instead.
struct TimerCalls {
  using Time = DWORD(WINAPI*)();
  using Period = UINT(WINAPI*)(UINT);
  Time time = nullptr;
  Period begin = nullptr;
  Period end = nullptr;
};

const TimerCalls& timerCalls() {
  static const TimerCalls calls = [] {
    TimerCalls found;
    HMODULE winmm = loadSystemLibrary("winmm.dll");
    if (winmm == nullptr) return found;
    const auto proc = [winmm](const char* name) {
      return reinterpret_cast<void (*)()>(GetProcAddress(winmm, name));
    };
    found.time = reinterpret_cast<TimerCalls::Time>(proc("timeGetTime"));
    found.begin = reinterpret_cast<TimerCalls::Period>(proc("timeBeginPeriod"));
    found.end = reinterpret_cast<TimerCalls::Period>(proc("timeEndPeriod"));
    return found;
  }();
  return calls;
}

std::string fromBuffer(const std::vector<char>& buffer, DWORD length) {
  if (length == 0 || length >= buffer.size()) return {};
  return std::string(buffer.data(), length);
}

}  // namespace

Win32System::Win32System() {
  timerCalls();
}

// timeGetTime rather than GetTickCount: while a wait holds fine sleeps it counts single
// milliseconds, where GetTickCount moves in timer ticks of about 15.6 ms, too coarse to time a
// command of 20 ms.
std::uint64_t Win32System::nowMs() {
  const TimerCalls& calls = timerCalls();
  const std::uint32_t tick = calls.time != nullptr ? calls.time() : GetTickCount();
  if (tick < lastTick_) tickHigh_ += std::uint64_t{1} << 32;
  lastTick_ = tick;
  return tickHigh_ + tick;
}

void Win32System::sleepMs(std::uint32_t ms) {
  Sleep(static_cast<DWORD>(ms));
}

// The system keeps the finest period any program asks for, until each has given it back.
void Win32System::beginFineSleeps() {
  if (const auto begin = timerCalls().begin) begin(kFineSleepPeriodMs);
}

void Win32System::endFineSleeps() {
  if (const auto end = timerCalls().end) end(kFineSleepPeriodMs);
}

std::unique_ptr<WorkerThread> Win32System::startThread(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  DWORD threadId = 0;
  HANDLE handle = CreateThread(nullptr, 0, runThreadBody, owned.get(), 0, &threadId);
  if (handle == nullptr) return nullptr;
  return std::make_unique<Win32Thread>(handle, std::move(owned));
}

void* Win32System::loadLibrary(const std::string& path) {
  // By its full path only: a bare name would let Windows search other folders for the layer.
  std::vector<char> full(MAX_PATH);
  DWORD length =
      GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return nullptr;
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The libraries it needs in turn come from the system folder, never from beside it; a Windows
  // without that search answers ERROR_INVALID_PARAMETER, and takes the older one.
  constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
  HMODULE module = LoadLibraryExA(full.data(), nullptr, kSearchSystem32);
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
    module = LoadLibraryExA(full.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  SetErrorMode(previous);
  return module;
}

GenericProc Win32System::resolve(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return reinterpret_cast<GenericProc>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void Win32System::freeLibrary(void* library) {
  if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

OsVersion Win32System::osVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  static_assert(sizeof(OSVERSIONINFOA) == 148);
  if (!GetVersionExA(&info)) return {};
  return {info.dwMajorVersion, info.dwMinorVersion, info.dwPlatformId};
}

std::string Win32System::systemDirectory() {
  std::vector<char> buffer(MAX_PATH + 1);
  return fromBuffer(buffer, GetSystemDirectoryA(buffer.data(), static_cast<UINT>(buffer.size())));
}

std::string Win32System::programDirectory() {
  // The module's full path, grown until it fits: a cut path would name another folder.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      const std::string path(buffer.data(), length);
      const std::size_t slash = path.find_last_of("\\/");
      return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    if (buffer.size() >= kMaxModulePath) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool Win32System::deleteFile(const std::string& path) {
  return DeleteFileA(path.c_str()) != 0;
}

bool Win32System::directoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32System::createDirectories(const std::string& path) {
  // Each folder from the top down; one that exists already is fine, a file in the way is not.
  for (std::size_t at = path.find_first_of("\\/", 3); at != std::string::npos;
       at = path.find_first_of("\\/", at + 1)) {
    const std::string parent = path.substr(0, at);
    if (!directoryExists(parent)) CreateDirectoryA(parent.c_str(), nullptr);
  }
  if (!directoryExists(path)) CreateDirectoryA(path.c_str(), nullptr);
  return directoryExists(path);
}

std::unique_ptr<TextFile> Win32System::openText(const std::string& path, const char* mode) {
  const std::string accepted = acceptedStreamMode(mode);
  if (accepted.empty()) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), accepted.c_str());
  if (file == nullptr) return nullptr;
  return std::make_unique<StdioTextFile>(file);
}

std::optional<std::string> Win32System::replaceFile(const std::string& path,
                                                    std::string_view contents) {
  const DWORD existing = GetFileAttributesA(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "is a link; a report is not written through one";
  }
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "is a folder";
  }
  // The temporary name lies in the target's folder, so the move is a rename; it is short, so a
  // name that is long already still takes it.
  const std::size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string temporary =
      folder + "~romlift-" + std::to_string(GetCurrentProcessId()) + ".tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return "cannot be created (error " + std::to_string(GetLastError()) + ")";
  DWORD written = 0;
  const bool complete = contents.size() <= MAXDWORD &&
                        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()),
                                  &written, nullptr) != 0 &&
                        written == contents.size() && FlushFileBuffers(file) != 0;
  const DWORD writeError = GetLastError();
  CloseHandle(file);
  if (!complete) {
    DeleteFileA(temporary.c_str());
    return "cannot be written (error " + std::to_string(writeError) + ")";
  }
  if (MoveFileExA(temporary.c_str(), path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD moveError = GetLastError();
    DeleteFileA(temporary.c_str());
    return "cannot be replaced (error " + std::to_string(moveError) + ")";
  }
  return std::nullopt;
}

bool Win32System::activateRunningInstance(const std::string& title) {
  HWND running = FindWindowA(nullptr, title.c_str());
  if (running == nullptr) return false;
  HWND popup = GetLastActivePopup(running);
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  SetForegroundWindow(popup);
  return true;
}

namespace {

// Windows 98 and 2000 brought SetThreadExecutionState; the program also starts where it is
// missing, and then only the window holds the session.
void setExecutionState(EXECUTION_STATE state) {
  using Setter = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto set = kernel == nullptr ? nullptr
                                     : reinterpret_cast<Setter>(reinterpret_cast<void (*)()>(
                                           GetProcAddress(kernel, "SetThreadExecutionState")));
  if (set != nullptr) set(state);
}

}  // namespace

// One hold of the machine and the session; the system shows the newest one's reason.
class Win32System::Hold final : public MachineHold {
 public:
  Hold(Win32System& system, std::string reason) : system_(system), number_(system.nextHold_++) {
    system_.holdTaken(number_, std::move(reason));
  }
  ~Hold() override { system_.holdGone(number_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  Win32System& system_;
  std::uint64_t number_;
};

MachineHoldResult Win32System::holdMachine(const std::string& who, const std::string& why) {
  return {std::make_unique<Hold>(
              *this, who + " is " + why + ". Turned off now, the drive may never start again."),
          ""};
}

void Win32System::holdTaken(std::uint64_t number, std::string reason) {
  holds_.emplace_back(number, std::move(reason));
  showHolds();
}

void Win32System::holdGone(std::uint64_t number) {
  std::erase_if(holds_, [number](const auto& hold) { return hold.first == number; });
  showHolds();
}

void Win32System::showHolds() {
  setExecutionState(holds_.empty() ? ES_CONTINUOUS : ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  if (!sessionWindow_) return;
  sessionWindow_(holds_.empty() ? std::nullopt : std::optional(holds_.back().second));
}

PowerState Win32System::powerState() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return {};
  // ACLineStatus: 0 offline, 1 online, 255 unknown; BatteryLifePercent 255 unknown.
  constexpr BYTE kUnknown = 255;
  PowerState power;
  if (status.ACLineStatus == 1) power.source = PowerState::Source::mains;
  if (status.ACLineStatus == 0) power.source = PowerState::Source::battery;
  if (status.BatteryLifePercent != kUnknown) power.percent = status.BatteryLifePercent;
  return power;
}

bool Win32System::enableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return false;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = false;
  if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    enabled = GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return enabled;
}

void Win32System::requestRestart() {
  ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0);
}

}  // namespace romlift::win32
