/*
 * Backs FakeSystem with plain containers. Sleeps move the counter clock and then run the
 * afterSleep hook. Threads run their body on the caller's stack and return a handle that has
 * already finished. Library loads are logged but always yield null, so no symbol ever resolves.
 * Text files opened on the `files` map are MemoryTextFile objects that append straight into the
 * map's string, so the test sees whatever the code under test writes as soon as it writes it.
 */
#include "fake_system.h"

#include <string_view>
#include <utility>

namespace romlift::test {

namespace {

// A thread whose body has already run by the time it is handed out, so every wait succeeds at once
// whatever the time-out.
class FinishedThread : public WorkerThread {
 public:
  bool waitFor(std::uint32_t) override { return true; }
};

// Appends to the in-memory file it was opened on.
class MemoryTextFile : public TextFile {
 public:
  // Holds a reference into FakeSystem::files, so that map entry must outlive the file object;
  // std::map keeps the reference valid while other paths are inserted.
  MemoryTextFile(std::string& content, bool writable) : content_(content), writable_(writable) {}
  bool write(std::string_view text) override {
    // A file opened read-only refuses writes and leaves the content as it was.
    if (!writable_) return false;
    content_.append(text);
    return true;
  }

 private:
  std::string& content_;
  bool writable_;
};

}  // namespace

void FakeSystem::sleepMs(std::uint32_t ms) {
  sleeps.push_back(ms);
  // The clock moves before the hook runs, so afterSleep sees the time after the sleep: a 50 ms
  // sleep at 100 sets clockMs to 150 first.
  clockMs += ms;
  if (afterSleep) afterSleep();
}

std::unique_ptr<WorkerThread> FakeSystem::startThread(std::function<void()> body) {
  // A null handle is how a test makes thread creation fail; the body then never runs.
  if (threadsFail) return nullptr;
  // The body runs synchronously, so all its effects are done before the caller gets the handle.
  body();
  return std::make_unique<FinishedThread>();
}

void* FakeSystem::loadLibrary(const std::string& path) {
  loadedLibraries.push_back(path);
  return nullptr;
}

GenericProc FakeSystem::resolve(void*, const char*) {
  return nullptr;
}

void FakeSystem::freeLibrary(void*) {}

bool FakeSystem::deleteFile(const std::string& path) {
  deletedFiles.push_back(path);
  // The request is logged even when no such file exists; the result says whether an entry was
  // removed.
  return files.erase(path) > 0;
}

bool FakeSystem::directoryExists(const std::string& path) {
  return directories.contains(path);
}

bool FakeSystem::createDirectories(const std::string& path) {
  directories.insert(path);
  return true;
}

std::optional<std::string> FakeSystem::replaceFile(const std::string& path,
                                                   std::string_view contents) {
  // A refused path keeps whatever content it had.
  if (unwritablePaths.count(path) != 0) return "permission denied";
  files[path] = std::string(contents);
  return std::nullopt;
}

std::unique_ptr<TextFile> FakeSystem::openText(const std::string& path, const char* mode) {
  const std::string_view m(mode);
  // Read modes need an existing entry; a '+' in the mode, as in "r+", makes the file writable
  // without clearing it.
  if (m.starts_with("r")) {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    return std::make_unique<MemoryTextFile>(it->second, m.find('+') != std::string_view::npos);
  }
  if (m.starts_with("w")) {
    // Write modes clear the entry, creating it if absent, while append modes keep what is there.
    files[path].clear();
    return std::make_unique<MemoryTextFile>(files[path], true);
  }
  if (m.starts_with("a")) return std::make_unique<MemoryTextFile>(files[path], true);
  // Any other mode opens nothing.
  return nullptr;
}

bool FakeSystem::activateRunningInstance(const std::string& title) {
  activationTitles.push_back(title);
  return runningInstance;
}

bool FakeSystem::enableShutdownPrivilege() {
  ++privilegeRequests;
  return privilegeGranted;
}

void FakeSystem::requestRestart() {
  ++restartRequests;
}

}  // namespace romlift::test
