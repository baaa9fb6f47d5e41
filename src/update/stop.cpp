#include "update/stop.h"

#include <optional>

namespace romlift::update {

Step stop(UpdateRun& run) {
  run.shell.restoreCloseBox();
  run.shell.endRun();
  return Step::stopped;
}

Step stopWithMessage(UpdateRun& run, std::string_view text) {
  run.shell.messageBox(text, std::nullopt, kMbOk);
  return stop(run);
}

}  // namespace romlift::update
