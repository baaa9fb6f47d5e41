/*
 * Supplies the scenario used when no other is named or found: one adapter of eight targets with
 * one drive at target 0. The drive answers vendor queries, raises two unit attentions and reports
 * a new revision after flashing.
 */
#include "sim/scenario.h"

namespace romlift::sim {

std::string_view builtinScenarioText() {
  return R"({
  "virtualTime": false,
  "adapters": [
    { "maxTargets": 8,
      "devices": [
        { "target": 0, "lun": 0, "type": 5,
          "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
          "familyChar": "1",
          "vendorQuery": true, "vendorProbe": true,
          "block7Triple": "12ED34CB56A9",
          "commandMs": 2, "programMs": 50,
          "unitAttentions": 2,
          "revisionAfterFlash": "1.02" } ] } ]
})";
}

}  // namespace romlift::sim
