/*
 * Gives the ASPI route the host's services, and puts a tracing trampoline in front of each
 * resolved entry point only when a trace log was given.
 */
#include "platform/layer/layer_system.h"

namespace romlift::layer {

LayerSystem::LayerSystem(System& host, TraceLog* trace) : ForwardingSystem(host) {
  if (trace != nullptr) tracer_ = std::make_unique<RequestTracer>(host, *trace);
}

LayerSystem::~LayerSystem() = default;

GenericProc LayerSystem::resolve(void* library, const char* name) {
  GenericProc proc = host().resolve(library, name);
  return tracer_ ? tracer_->wrap(name, proc) : proc;
}

}  // namespace romlift::layer
