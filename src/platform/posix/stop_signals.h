// The console's answer to the signals that ask a program to end. SIGTERM, SIGINT and SIGHUP
// only record the request and say so on standard error: a drive cut off in the middle of its
// update may never start again, so the update procedure honours the request before the next
// drive, and the run ends with its exit code written. Only while the console waits for its
// next command, with nothing in flight, does such a signal end the program at once. SIGPIPE
// is ignored: a closed output never ends the run.
#pragma once

namespace romlift::posix {

// Installs the handlers for the life of the process.
void installStopSignals();

// True once one of the three signals has arrived.
bool stopSignalReceived();

// Marks the console's wait for its next command, for the life of the object.
class CommandWait {
 public:
  CommandWait();
  ~CommandWait();
  CommandWait(const CommandWait&) = delete;
  CommandWait& operator=(const CommandWait&) = delete;
};

}  // namespace romlift::posix
