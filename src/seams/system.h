// The System seam: everything the core needs of the operating system. The Windows build
// answers with the real services, the console with POSIX and the simulator, and the tests
// with a virtual clock, so nothing in the core includes an OS header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace romlift {

// What GetVersionExA reports; platformId 2 is the NT line.
struct OsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t platformId = 0;
};
inline constexpr std::uint32_t kPlatformWin32Nt = 2;

// One worker thread, started by System::startThread and joined by its owner.
class WorkerThread {
 public:
  virtual ~WorkerThread() = default;
  // Waits at most `ms` milliseconds for the thread to end; true once it has ended.
  virtual bool waitFor(std::uint32_t ms) = 0;
};

// A text stream opened for the exit-code report.
class TextFile {
 public:
  virtual ~TextFile() = default;
  virtual bool write(std::string_view text) = 0;
};

using GenericProc = void (*)();

// A drive the system found but the run cannot use, as the report lists it: its node, the
// identification and address the system gives it, and why (a short name and the line the user
// read).
struct UnusableDrive {
  std::string node;
  std::string vendor, product, revision;
  std::uint32_t host = 0, channel = 0, target = 0, lun = 0;
  std::string reason;  // "busy", "permission", "noSgDriver", "mounted", "cannotHold", "failed"
  std::string message;
};

// A device by its ASPI address.
struct AspiDeviceAddress {
  std::uint8_t hostAdapter = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
};

// What keeps the machine from sleeping, idling into sleep or shutting down, and the session
// from ending without the user being told why, while it lasts; all is free again when it goes.
class MachineHold {
 public:
  virtual ~MachineHold() = default;
};

// A hold, or why the machine could not be held (no logind, no system bus); the update goes on
// either way, and the report says which.
struct MachineHoldResult {
  std::unique_ptr<MachineHold> hold;
  std::string problem;
};

// Where the machine's power comes from. `percent` is the battery's charge where one is known.
struct PowerState {
  enum class Source { unknown, mains, battery };
  Source source = Source::unknown;
  std::optional<int> percent;
};

// Below this charge, on battery, no update starts unless the user says to go on.
inline constexpr int kLowBatteryPercent = 30;

inline bool batteryTooLow(const PowerState& power) {
  return power.source == PowerState::Source::battery && power.percent &&
         *power.percent < kLowBatteryPercent;
}

class System {
 public:
  virtual ~System() = default;

  // Time. With virtual time both move a virtual clock instead of waiting.
  virtual std::uint64_t nowMs() = 0;
  virtual void sleepMs(std::uint32_t ms) = 0;
  // Between these two, sleeps of a millisecond or two last about that long, for a wait that
  // must notice soon that a request has ended. Windows otherwise rounds every sleep up to its
  // timer tick (about 15.6 ms) and keeps the finer timer, which costs power, only while some
  // program asks for it; POSIX sleeps are that fine already. Calls pair up and may nest.
  virtual void beginFineSleeps() {}
  virtual void endFineSleeps() {}

  // A thread running `body` at once; null when it could not be created.
  virtual std::unique_ptr<WorkerThread> startThread(std::function<void()> body) = 0;

  // Dynamic libraries; a null handle or proc means "not there".
  virtual void* loadLibrary(const std::string& path) = 0;
  virtual GenericProc resolve(void* library, const char* name) = 0;
  virtual void freeLibrary(void* library) = 0;

  virtual OsVersion osVersion() = 0;
  virtual std::string systemDirectory() = 0;
  // The folder that holds the program's own file, where the program keeps its ASPI library on
  // the NT line; empty where there is no such library (Linux has none).
  virtual std::string programDirectory() = 0;
  virtual bool deleteFile(const std::string& path) = 0;

  // Files of the exit-code report: `mode` is a C stream mode ("r", "w", "w+", "wt", ...).
  virtual bool directoryExists(const std::string& path) = 0;
  virtual bool createDirectories(const std::string& path) = 0;
  virtual std::unique_ptr<TextFile> openText(const std::string& path, const char* mode) = 0;

  // A whole file at once, as a reader must never see half of it: written under a temporary name
  // beside `path`, then renamed over it. A link at `path` is refused, never followed. Answers
  // why nothing was written, or none.
  virtual std::optional<std::string> replaceFile(const std::string& path,
                                                 std::string_view contents) = 0;

  // Single instance: when a top-level window titled `title` exists, restores it if minimised,
  // brings its last active pop-up to the foreground and answers true.
  virtual bool activateRunningInstance(const std::string& title) = 0;

  // Whether the program has been asked to stop (a console's stop signals). The
  // flash procedure asks before each drive; a request never cuts a drive's update short.
  virtual bool stopRequested() = 0;

  // Holds the machine and the session while a drive is being changed: `who` is the program's
  // name, `why` says which drive, for whoever asks why the machine stays awake or the session
  // does not end. A hold for the next drive may be taken before the earlier one goes; the
  // newest one's reason is then the one shown. A system without such a service answers why.
  virtual MachineHoldResult holdMachine(const std::string& who, const std::string& why) {
    static_cast<void>(who);
    static_cast<void>(why);
    return {nullptr, "this system offers no way to hold the machine"};
  }
  virtual PowerState powerState() { return {}; }

  // Restart: the shutdown privilege (NT line only) and the forced restart request.
  virtual bool enableShutdownPrivilege() = 0;
  virtual void requestRestart() = 0;
};

}  // namespace romlift
