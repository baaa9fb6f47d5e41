// Which ASPI layer a run talks to, decided at the one seam discovery uses: the System's library
// load. LayerSystem forwards everything to the host System, except that a failed load of the
// ASPI library is answered, when the choice allows it, with a handle standing for the built-in
// pass-through layer, and that with a trace every resolved entry point is a tracing trampoline
// in front of whichever layer answers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/layer/entry_points.h"
#include "platform/layer/request_tracer.h"
#include "platform/layer/trace_log.h"
#include "platform/system.h"

namespace romlift::layer {

enum class LayerChoice {
  libraryThenBuiltIn,  // the ASPI library where the program loads it from, else the built-in
  libraryOnly,         // the ASPI library or nothing (the switch "/aspionly")
};

class LayerSystem : public System {
 public:
  // `host` and `trace` outlive this. `builtIn` empty: there is no built-in layer. Only one
  // LayerSystem with a trace may live at a time (the trampolines are process-wide).
  LayerSystem(System& host, std::optional<AspiEntryPoints> builtIn, LayerChoice choice,
              TraceLog* trace = nullptr);
  ~LayerSystem() override;
  LayerSystem(const LayerSystem&) = delete;
  LayerSystem& operator=(const LayerSystem&) = delete;

  // True once a library load was answered with the built-in layer.
  bool builtInLoaded() const { return builtInLoaded_; }

  void* loadLibrary(const std::string& path) override;
  GenericProc resolve(void* library, const char* name) override;
  void freeLibrary(void* library) override;

  std::uint64_t nowMs() override { return host_.nowMs(); }
  void sleepMs(std::uint32_t ms) override { host_.sleepMs(ms); }
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override {
    return host_.startThread(std::move(body));
  }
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
  bool enableShutdownPrivilege() override { return host_.enableShutdownPrivilege(); }
  void requestRestart() override { host_.requestRestart(); }

 private:
  System& host_;
  std::optional<AspiEntryPoints> builtIn_;
  LayerChoice choice_;
  std::unique_ptr<RequestTracer> tracer_;
  bool builtInLoaded_ = false;
  // Its address is the handle that stands for the built-in layer.
  char builtInHandle_ = 0;
};

}  // namespace romlift::layer
