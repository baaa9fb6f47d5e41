// A System that passes every call on to another one. A decorator derives from it and overrides
// only what it answers itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "seams/system.h"

namespace romlift {

// Each override hands the call and its arguments unchanged to the wrapped System and returns its
// answer. This includes the calls System gives default bodies (fine sleeps, holdMachine,
// powerState), so a decorator that overrides one method still gets the host's own answer for every
// other.
class ForwardingSystem : public System {
 public:
  // `host` outlives this.
  explicit ForwardingSystem(System& host) : host_(host) {}

  std::uint64_t nowMs() override { return host_.nowMs(); }
  void sleepMs(std::uint32_t ms) override { host_.sleepMs(ms); }
  void beginFineSleeps() override { host_.beginFineSleeps(); }
  void endFineSleeps() override { host_.endFineSleeps(); }
  // The body is moved on, so only the host holds it, and a null thread from the host comes back as
  // null.
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override {
    return host_.startThread(std::move(body));
  }
  void* loadLibrary(const std::string& path) override { return host_.loadLibrary(path); }
  GenericProc resolve(void* library, const char* name) override {
    return host_.resolve(library, name);
  }
  void freeLibrary(void* library) override { host_.freeLibrary(library); }
  OsVersion osVersion() override { return host_.osVersion(); }
  std::string systemDirectory() override { return host_.systemDirectory(); }
  std::string programDirectory() override { return host_.programDirectory(); }
  bool deleteFile(const std::string& path) override { return host_.deleteFile(path); }
  bool directoryExists(const std::string& path) override { return host_.directoryExists(path); }
  bool createDirectories(const std::string& path) override { return host_.createDirectories(path); }
  std::unique_ptr<TextFile> openText(const std::string& path, const char* mode) override {
    return host_.openText(path, mode);
  }
  std::optional<std::string> replaceFile(const std::string& path,
                                         std::string_view contents) override {
    return host_.replaceFile(path, contents);
  }
  bool activateRunningInstance(const std::string& title) override {
    return host_.activateRunningInstance(title);
  }
  bool stopRequested() override { return host_.stopRequested(); }
  MachineHoldResult holdMachine(const std::string& who, const std::string& why) override {
    return host_.holdMachine(who, why);
  }
  PowerState powerState() override { return host_.powerState(); }
  bool enableShutdownPrivilege() override { return host_.enableShutdownPrivilege(); }
  void requestRestart() override { host_.requestRestart(); }

 protected:
  // Lets a derived decorator reach the wrapped System inside the calls it answers itself, for
  // instance to build on the host's answer rather than repeat it.
  System& host() { return host_; }

 private:
  // A reference, not ownership: nothing here deletes the host, which is why the constructor
  // requires it to outlive this object.
  System& host_;
};

}  // namespace romlift
