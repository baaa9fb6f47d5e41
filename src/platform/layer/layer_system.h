// Which ASPI layer a run talks to, decided at the one seam discovery uses: the System's library
// load. LayerSystem forwards everything to the host System, except that a failed load of the
// ASPI library is answered, when the choice allows it, with a handle standing for the built-in
// pass-through layer, and that with a trace every resolved entry point is a tracing trampoline
// in front of whichever layer answers.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/forwarding_system.h"
#include "platform/layer/entry_points.h"
#include "platform/layer/request_tracer.h"
#include "platform/layer/trace_log.h"

namespace romlift::layer {

enum class LayerChoice {
  libraryThenBuiltIn,  // the ASPI library where the program loads it from, else the built-in
  libraryOnly,         // the ASPI library or nothing (the switch "/aspionly")
};

class LayerSystem : public ForwardingSystem {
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

 private:
  std::optional<AspiEntryPoints> builtIn_;
  LayerChoice choice_;
  std::unique_ptr<RequestTracer> tracer_;
  bool builtInLoaded_ = false;
  // Its address is the handle that stands for the built-in layer.
  char builtInHandle_ = 0;
};

}  // namespace romlift::layer
