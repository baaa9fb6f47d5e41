// The console's answer to the signals that ask a program to end. SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, and every other signal whose default would end it and that it may catch (SIGUSR1,
// SIGALRM, SIGPWR, the real-time signals, ...) only record the request and say so on standard
// error: a drive cut off in the middle
// of its update may never start again, so the update procedure honours the request before the
// next drive, and the run ends with its report and exit code written. Only while the console
// waits for its next command, with nothing in flight, does such a signal end the program at
// once (after the drive release registered below has run). SIGPIPE and SIGXFSZ are ignored: a
// closed output or a file-size limit fails a write, never ends the run.
#pragma once

#include <csignal>

namespace romlift::posix {

// Installs the handlers for the life of the process.
void installStopSignals();

// True once one of those signals has arrived.
bool stopSignalReceived();

// Marks the console's wait for its next command, for the life of the object.
class CommandWait {
 public:
  CommandWait();
  ~CommandWait();
  CommandWait(const CommandWait&) = delete;
  CommandWait& operator=(const CommandWait&) = delete;
};

// Every signal a mask can hold stays pending for the life of the object, on the calling thread:
// a signal that interrupted a command waiting in the kernel would make the kernel send it again
// (or leave it running unseen). Held signals are handled when the object goes.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A function that gives held drives back, run before the process dies of a signal (a stop
// signal while the console waits for a command, or a crash: SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT). It must be async-signal-safe. Null removes it.
void setReleaseOnFatalSignal(void (*release)());

}  // namespace romlift::posix
