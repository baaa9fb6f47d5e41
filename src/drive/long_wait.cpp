/*
 * Runs one command on a worker thread and ticks the watch once per waited second; only after the
 * worker has ended does it compare those seconds with the command's own time-out.
 */
#include "drive/long_wait.h"

#include <memory>

namespace romlift {

Outcome LongWait::execute(const Command& command) {
  watch_.longWaitStarted();
  // The worker owns the command until it ends.
  Outcome outcome;
  std::unique_ptr<WorkerThread> worker =
      system_.startThread([this, &command, &outcome] { outcome = inner_.execute(command); });
  if (!worker) return Outcome{};

  std::uint64_t waitedSeconds = 0;
  while (!worker->waitFor(kWaitSliceMs)) {
    watch_.longWaitSecond();
    ++waitedSeconds;
  }
  worker.reset();

  // Strictly more: with a 60 s time-out, 60 waited slices still return the drive's outcome, while
  // 61 return a sent time-out with zeroed sense.
  const bool timedOut = waitedSeconds > static_cast<std::uint64_t>(command.timeout.count());
  watch_.longWaitEnded(timedOut);
  if (timedOut) {
    Outcome late;
    late.sent = true;
    late.timedOut = true;
    return late;
  }
  return outcome;
}

}  // namespace romlift
