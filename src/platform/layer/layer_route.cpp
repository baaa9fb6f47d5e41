/*
 * Keeps one atomic layer pointer per route slot; each slot's plain entry points read it at every
 * call and forward there. A LayerRoute swaps itself in and restores the previous occupant, so
 * routes on one slot must end in reverse order of creation.
 */
#include <atomic>

#include "platform/layer/entry_points.h"

namespace romlift::layer {

namespace {

// One occupant per slot: the process-wide state that plain entry points need. Worker threads
// call them too, hence atomic.
std::atomic<AspiLayer*> routes[2] = {nullptr, nullptr};

std::atomic<AspiLayer*>& route(RouteSlot slot) {
  return routes[slot == RouteSlot::builtIn ? 0 : 1];
}

template <RouteSlot slot>
std::uint32_t ROMLIFT_ASPI_CALL routedSupportInfo() {
  AspiLayer* layer = route(slot).load();
  return layer != nullptr ? layer->supportInfo() : 0;
}

template <RouteSlot slot>
std::uint32_t ROMLIFT_ASPI_CALL routedSendCommand(void* srb) {
  AspiLayer* layer = route(slot).load();
  if (layer != nullptr) return layer->sendCommand(srb);
  // The SRB's own status is set too, for callers that read it rather than the return value.
  if (srb != nullptr) static_cast<aspi::SRB_Header*>(srb)->SRB_Status = aspi::SS_INVALID_HA;
  return aspi::SS_INVALID_HA;
}

}  // namespace

LayerRoute::LayerRoute(RouteSlot slot, AspiLayer& layer)
    : slot_(slot), previous_(route(slot).exchange(&layer)) {}

LayerRoute::~LayerRoute() {
  route(slot_).store(previous_);
}

AspiEntryPoints LayerRoute::entryPoints() const {
  if (slot_ == RouteSlot::builtIn) {
    return {&routedSupportInfo<RouteSlot::builtIn>, &routedSendCommand<RouteSlot::builtIn>};
  }
  return {&routedSupportInfo<RouteSlot::trace>, &routedSendCommand<RouteSlot::trace>};
}

}  // namespace romlift::layer
