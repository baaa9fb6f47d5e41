#include "platform/layer/layer_system.h"

namespace romlift::layer {

LayerSystem::LayerSystem(System& host, std::optional<AspiEntryPoints> builtIn, LayerChoice choice,
                         TraceLog* trace)
    : ForwardingSystem(host), builtIn_(builtIn), choice_(choice) {
  if (trace != nullptr) tracer_ = std::make_unique<RequestTracer>(host, *trace);
}

LayerSystem::~LayerSystem() = default;

void* LayerSystem::loadLibrary(const std::string& path) {
  if (void* library = host().loadLibrary(path)) return library;
  if (choice_ != LayerChoice::libraryThenBuiltIn || !builtIn_) return nullptr;
  builtInLoaded_ = true;
  return &builtInHandle_;
}

GenericProc LayerSystem::resolve(void* library, const char* name) {
  GenericProc proc = nullptr;
  if (library == &builtInHandle_) {
    // GenericProc is the generic function pointer type that every entry point is carried as.
    const std::string entry(name != nullptr ? name : "");
    if (entry == "GetASPI32SupportInfo") {
      proc = reinterpret_cast<GenericProc>(builtIn_->getSupportInfo);
    } else if (entry == "SendASPI32Command") {
      proc = reinterpret_cast<GenericProc>(builtIn_->sendCommand);
    }
  } else {
    proc = host().resolve(library, name);
  }
  return tracer_ ? tracer_->wrap(name, proc) : proc;
}

void LayerSystem::freeLibrary(void* library) {
  if (library != &builtInHandle_) host().freeLibrary(library);
}

}  // namespace romlift::layer
