#include "platform/posix/posix_system.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/posix/report_file.h"
#include "platform/posix/stop_signals.h"
#include "platform/posix/whole_file.h"
#include "platform/posix/windows_path.h"

namespace romlift::posix {

namespace {

class StdThread final : public WorkerThread {
 public:
  explicit StdThread(std::function<void()> body) {
    done_ = finished_.get_future();
    thread_ = std::thread([this, body = std::move(body)] {
      body();
      finished_.set_value();
    });
  }
  ~StdThread() override {
    if (thread_.joinable()) thread_.join();
  }
  StdThread(const StdThread&) = delete;
  StdThread& operator=(const StdThread&) = delete;

  bool waitFor(std::uint32_t ms) override {
    if (done_.wait_for(std::chrono::milliseconds(ms)) != std::future_status::ready) return false;
    if (thread_.joinable()) thread_.join();
    return true;
  }

 private:
  std::promise<void> finished_;
  std::future<void> done_;
  std::thread thread_;
};

class StdioFile final : public TextFile {
 public:
  explicit StdioFile(std::FILE* file) : file_(file) {}
  ~StdioFile() override { std::fclose(file_); }
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  bool write(std::string_view text) override {
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
           std::fflush(file_) == 0;
  }

 private:
  std::FILE* file_;
};

}  // namespace

PosixSystem::PosixSystem(std::ostream& notices, PosixMachine machine)
    : notices_(notices), machine_(std::move(machine)) {}

std::uint64_t PosixSystem::nowMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void PosixSystem::sleepMs(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<WorkerThread> PosixSystem::startThread(std::function<void()> body) {
  try {
    return std::make_unique<StdThread>(std::move(body));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

// Linux has no ASPI layer: every library is missing, so discovery finds no drive.
void* PosixSystem::loadLibrary(const std::string&) {
  return nullptr;
}
GenericProc PosixSystem::resolve(void*, const char*) {
  return nullptr;
}
void PosixSystem::freeLibrary(void*) {}

// Neither line of Windows: the library would be looked for in the program's folder, and no
// shutdown privilege is asked for.
OsVersion PosixSystem::osVersion() {
  return OsVersion{};
}

std::string PosixSystem::systemDirectory() {
  return {};
}

// Linux has no ASPI library of the program's: a run finds none to load and deletes none.
std::string PosixSystem::programDirectory() {
  return {};
}

bool PosixSystem::deleteFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::remove(posixPath(path), error);
}

bool PosixSystem::directoryExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(posixPath(path), error);
}

bool PosixSystem::createDirectories(const std::string& path) {
  std::error_code error;
  const std::string target = posixPath(path);
  std::filesystem::create_directories(target, error);
  return !error && std::filesystem::is_directory(target, error);
}

std::unique_ptr<TextFile> PosixSystem::openText(const std::string& path, const char* mode) {
  const std::string target = posixPath(path);
  const OpenedReport opened = openReportFile(target, mode);
  if (opened.file == nullptr) {
    // A file that is only probed may well be missing; one that was to be written is news.
    if (mode[0] != 'r') {
      notices_ << "romlift: " << (target.empty() ? path : target)
               << ": not written: " << (target.empty() ? "climbs out of its folder" : opened.reason)
               << "\n";
    }
    return nullptr;
  }
  return std::make_unique<StdioFile>(opened.file);
}

// The report path is the user's own, named the Linux way; it is not mapped like the Windows
// paths of the exit-code report.
std::optional<std::string> PosixSystem::replaceFile(const std::string& path,
                                                    std::string_view contents) {
  return replaceWholeFile(path, contents);
}

bool PosixSystem::stopRequested() {
  return stopSignalReceived();
}

// A console has no instance window to find; every copy runs on its own.
bool PosixSystem::activateRunningInstance(const std::string&) {
  return false;
}

MachineHoldResult PosixSystem::holdMachine(const std::string& who, const std::string& why) {
  if (machine_.loginBus == nullptr) {
    if (!systemBus_) systemBus_ = systemLoginBus();
    return holdThroughLogind(*systemBus_, who, why);
  }
  return holdThroughLogind(*machine_.loginBus, who, why);
}

PowerState PosixSystem::powerState() {
  return readPowerSupplies(machine_.powerSupplies);
}

bool PosixSystem::enableShutdownPrivilege() {
  return false;
}

void PosixSystem::requestRestart() {
  notices_ << "Restart requested: please restart the computer now.\n";
}

}  // namespace romlift::posix
