// The system as the ASPI route sees it: every service of the host System, and with a trace,
// every entry point resolved from the ASPI library is a tracing trampoline in front of it.
#pragma once

#include <memory>
#include <string>

#include "platform/forwarding_system.h"
#include "platform/layer/request_tracer.h"
#include "platform/layer/trace_log.h"

namespace romlift::layer {

// Whether a run may use the program's own route where no ASPI library loads.
enum class LayerChoice {
  libraryThenBuiltIn,  // the ASPI library where the program loads it from, else the program's own
  libraryOnly,         // the ASPI library or nothing (the switch "/aspionly")
};

class LayerSystem : public ForwardingSystem {
 public:
  // `host` and `trace` outlive this. Only one LayerSystem with a trace may live at a time (the
  // trampolines are process-wide).
  explicit LayerSystem(System& host, TraceLog* trace = nullptr);
  ~LayerSystem() override;
  LayerSystem(const LayerSystem&) = delete;
  LayerSystem& operator=(const LayerSystem&) = delete;

  GenericProc resolve(void* library, const char* name) override;

 private:
  std::unique_ptr<RequestTracer> tracer_;
};

}  // namespace romlift::layer
