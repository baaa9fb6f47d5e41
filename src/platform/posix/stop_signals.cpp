#include "platform/posix/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace romlift::posix {

namespace {

std::atomic<bool> stopRequest{false};
std::atomic<bool> waitingForCommand{false};
std::atomic<void (*)()> releaseOnFatal{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written from a signal handler");
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read from a signal handler");

// Every signal whose default is to end the program and that it may catch, but for the faults
// of the program itself: any of them would cut a drive's update short. The real-time signals
// (SIGRTMIN to SIGRTMAX) are taken as well.
constexpr int kStopSignals[] = {SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGXCPU, SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crashActions[sizeof kCrashSignals / sizeof kCrashSignals[0]];

constexpr char kHeldNotice[] =
    "\nromlift: stop requested: a drive being updated is finished first, then the run ends "
    "without touching another drive.\n";

void setAction(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A prompt's read goes on after a held request. A command waiting in the kernel is never
  // interrupted: it runs with every signal held (SignalsHeld).
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Only async-signal-safe calls here and below.
void runRelease() {
  if (void (*release)() = releaseOnFatal.exchange(nullptr)) release();
}

void holdStop(int signal) {
  if (waitingForCommand.load()) {
    runRelease();
    setAction(signal, SIG_DFL);
    raise(signal);
    return;
  }
  if (stopRequest.exchange(true)) return;  // the notice once
  const ssize_t written = write(STDERR_FILENO, kHeldNotice, sizeof kHeldNotice - 1);
  static_cast<void>(written);
}

// Gives the drives back, then lets the crash take its course with the action that was there
// before (the default, or a sanitizer's report): a fault happens again on return.
void releaseOnCrash(int signal) {
  runRelease();
  for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    if (kCrashSignals[i] == signal) sigaction(signal, &crashActions[i], nullptr);
  }
}

}  // namespace

void installStopSignals() {
  for (const int signal : kStopSignals) setAction(signal, holdStop);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) setAction(signal, holdStop);
  // A closed output or a file-size limit fails the write, which the run reports as not
  // complete; neither ends the run.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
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

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsHeld::~SignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void setReleaseOnFatalSignal(void (*release)()) {
  static bool crashHandlersInstalled = false;
  if (release != nullptr && !crashHandlersInstalled) {
    crashHandlersInstalled = true;
    for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_handler = releaseOnCrash;
      sigemptyset(&action.sa_mask);
      action.sa_flags = static_cast<int>(SA_RESETHAND);
      sigaction(kCrashSignals[i], &action, &crashActions[i]);
    }
  }
  releaseOnFatal.store(release);
}

}  // namespace romlift::posix
