/*
 * Builds the CD-ROM layer on its first request, under a mutex; the notice and place queries read
 * whichever layer exists and never build one.
 */
#include "platform/win32/passthrough/built_in_layer.h"

namespace romlift::win32 {

CdromLayer& BuiltInLayer::opened() {
  const std::lock_guard lock(mutex_);
  if (!layer_) layer_ = std::make_unique<CdromLayer>(io_);
  return *layer_;
}

std::string BuiltInLayer::takeAccessNotice() {
  CdromLayer* layer = nullptr;
  {
    const std::lock_guard lock(mutex_);
    layer = layer_.get();
  }
  // Called outside the lock; the layer guards its notices with a mutex of its own.
  return layer != nullptr ? layer->takeAccessNotice() : std::string();
}

std::vector<CdromPlace> BuiltInLayer::places() {
  const std::lock_guard lock(mutex_);
  return layer_ ? layer_->places() : std::vector<CdromPlace>();
}

}  // namespace romlift::win32
