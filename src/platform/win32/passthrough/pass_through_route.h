// The built-in layer's two entry points as plain functions, the way discovery resolves a
// library's, routed to the layer made active by an ActivePassThrough. With none active they
// report no adapter and refuse every request.
#pragma once

#include <cstdint>

#include "platform/aspi.h"
#include "platform/win32/passthrough/pass_through_layer.h"

namespace romlift::win32 {

std::uint32_t ROMLIFT_ASPI_CALL passThroughGetASPI32SupportInfo();
std::uint32_t ROMLIFT_ASPI_CALL passThroughSendASPI32Command(void* srb);

class ActivePassThrough {
 public:
  explicit ActivePassThrough(PassThroughLayer& layer);
  // Restores the layer that was active before.
  ~ActivePassThrough();
  ActivePassThrough(const ActivePassThrough&) = delete;
  ActivePassThrough& operator=(const ActivePassThrough&) = delete;

 private:
  PassThroughLayer* previous_;
};

}  // namespace romlift::win32
