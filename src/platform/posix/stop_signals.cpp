#include "platform/posix/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace romlift::posix {

namespace {

std::atomic<bool> stopRequest{false};
std::atomic<bool> waitingForCommand{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written from a signal handler");

constexpr char kHeldNotice[] =
    "\nromlift: stop requested: a drive being updated is finished first, then the run ends "
    "without touching another drive.\n";

void setAction(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted calls go on: a cut write or command would do the harm the hold prevents.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Only async-signal-safe calls here.
void holdStop(int signal) {
  if (waitingForCommand.load()) {
    setAction(signal, SIG_DFL);
    raise(signal);
    return;
  }
  if (stopRequest.exchange(true)) return;  // the notice once
  const ssize_t written = write(STDERR_FILENO, kHeldNotice, sizeof kHeldNotice - 1);
  static_cast<void>(written);
}

}  // namespace

void installStopSignals() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) setAction(signal, holdStop);
  std::signal(SIGPIPE, SIG_IGN);
}

bool stopSignalReceived() {
  return stopRequest.load();
}

CommandWait::CommandWait() {
  waitingForCommand.store(true);
}

CommandWait::~CommandWait() {
  waitingForCommand.store(false);
}

}  // namespace romlift::posix
