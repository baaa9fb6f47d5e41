// What keeps a run from starting before any drive is touched: a chosen drive that is not there
// or cannot be used, and an update on a battery too low for it. Each refusal has its exit code,
// the report's reason and the line the user reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/program.h"
#include "app/switches.h"
#include "seams/system.h"

namespace romlift::app {

struct StartRefusal {
  std::int32_t exitCode = 0;
  std::string reason;  // the report's "notRun"
  std::string text;
};

struct StartCheck {
  std::optional<StartRefusal> refusal;
  // The one drive the run takes, where "/drive=" chose one.
  std::optional<AspiDeviceAddress> chosen;
};

StartCheck checkStart(System& system, const Switches& switches, const FrontEndFacts& facts);

}  // namespace romlift::app
