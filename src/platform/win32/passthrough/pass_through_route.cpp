#include "platform/win32/passthrough/pass_through_route.h"

#include <atomic>

namespace romlift::win32 {

namespace {

// Plain entry points carry no context, so they find their layer here; the transport's worker
// thread calls them too.
std::atomic<PassThroughLayer*> activeLayer{nullptr};

}  // namespace

std::uint32_t ROMLIFT_ASPI_CALL passThroughGetASPI32SupportInfo() {
  PassThroughLayer* layer = activeLayer.load();
  return layer != nullptr ? layer->getSupportInfo() : std::uint32_t{aspi::SS_NO_ADAPTERS} << 8;
}

std::uint32_t ROMLIFT_ASPI_CALL passThroughSendASPI32Command(void* srb) {
  PassThroughLayer* layer = activeLayer.load();
  if (layer != nullptr) return layer->sendCommand(srb);
  if (srb != nullptr) static_cast<aspi::SRB_Header*>(srb)->SRB_Status = aspi::SS_INVALID_HA;
  return aspi::SS_INVALID_HA;
}

ActivePassThrough::ActivePassThrough(PassThroughLayer& layer)
    : previous_(activeLayer.exchange(&layer)) {}

ActivePassThrough::~ActivePassThrough() {
  activeLayer.store(previous_);
}

}  // namespace romlift::win32
