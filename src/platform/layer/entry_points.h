// The two entry points of an ASPI layer, however it is reached: a loaded library, the built-in
// pass-through layer, or a tracing trampoline in front of either.
#pragma once

#include "platform/aspi.h"

namespace romlift::layer {

struct AspiEntryPoints {
  aspi::GetASPI32SupportInfoFn getSupportInfo = nullptr;
  aspi::SendASPI32CommandFn sendCommand = nullptr;
};

// A layer written as an object. Plain entry points carry no context, so a LayerRoute makes one
// object answer a pair of them.
class AspiLayer {
 public:
  virtual ~AspiLayer() = default;
  virtual std::uint32_t supportInfo() = 0;
  virtual std::uint32_t sendCommand(void* srb) = 0;
};

// The routes a process has: the built-in layer and the trace in front of whatever answers.
enum class RouteSlot { builtIn, trace };

// While it lives, the entry points of its slot reach `layer`; with none alive they report no
// adapter and refuse every request. The previous occupant of the slot is restored afterwards.
class LayerRoute {
 public:
  LayerRoute(RouteSlot slot, AspiLayer& layer);
  ~LayerRoute();
  LayerRoute(const LayerRoute&) = delete;
  LayerRoute& operator=(const LayerRoute&) = delete;

  AspiEntryPoints entryPoints() const;

 private:
  RouteSlot slot_;
  AspiLayer* previous_;
};

}  // namespace romlift::layer
