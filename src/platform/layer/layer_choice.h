// Whether a run may use the program's own route where no ASPI library loads.
#pragma once

namespace romlift::layer {

enum class LayerChoice {
  libraryThenBuiltIn,  // the ASPI library where the program loads it from, else the program's own
  libraryOnly,         // the ASPI library or nothing (the switch "/aspionly")
};

}  // namespace romlift::layer
