/*
 * Ends a run between drives when the system reports a stop request, keeping the restart code if
 * any drive had completed its update.
 */
#include "update/stop_request.h"

#include <algorithm>

#include "update/messages.h"
#include "update/stop.h"

namespace romlift::update {

void keepUpdateCode(UpdateRun& run) {
  const bool driveUpdated = std::any_of(run.driveFacts.begin(), run.driveFacts.end(),
                                        [](const DriveFacts& facts) { return facts.completed; });
  // Reuses the restart row's code, so a stopped run and a confirmed restart leave the same one;
  // the stopRequested row keeps it.
  if (driveUpdated) run.host.setExitCode(*messageRow(Message::restart).exitCode);
}

bool stopOnRequest(UpdateRun& run) {
  if (!run.host.system().stopRequested()) return false;
  keepUpdateCode(run);
  endWith(run.host, Message::stopRequested);
  return true;
}

}  // namespace romlift::update
