// The Windows program's switches for its way to the drives: "/aspionly" (the ASPI library
// alone, as before the program had a route of its own) and "/trace=FILE" (every request to the
// drives written to FILE). Whole arguments, compared without regard to case, like the program's
// other switches, which ignore these two.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/layer/layer_choice.h"
#include "seams/system.h"

namespace romlift::win32 {

struct LayerSwitches {
  bool aspiOnly = false;
  std::optional<std::string> traceFile;
};

// `args` holds the whole command line, index 0 the program path.
LayerSwitches readLayerSwitches(const std::vector<std::string>& args);

// The CD-ROM route is for the NT line from 5.0 (2000) on; 95, 98, Me and NT 4.0 keep the
// library alone, as does "/aspionly".
layer::LayerChoice layerChoice(const OsVersion& version, const LayerSwitches& switches);

}  // namespace romlift::win32
