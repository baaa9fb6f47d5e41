// What the update procedure needs of its surroundings: boxes by kind, the exit code, the wait
// that keeps the window alive, the window's lock and the end of the run. The window logic of
// the application implements it; tests may give their own.
#pragma once

#include <cstdint>

#include "seams/system.h"
#include "seams/window.h"
#include "update/messages.h"

namespace romlift::update {

class Host {
 public:
  virtual ~Host() = default;

  virtual System& system() = 0;

  // Shows the box of `message`; returns kIdOk, kIdYes or kIdNo.
  virtual int show(Message message) = 0;

  // The result of the run, reported when the message loop has ended.
  virtual std::int32_t exitCode() const = 0;
  virtual void setExitCode(std::int32_t code) = 0;

  // Sleeps `ms` and keeps the window answering meanwhile.
  virtual void waitWithMessages(std::int32_t ms) = 0;

  // Locks the window for an update: Update, Exit, the close box and the drive list, whose
  // change would otherwise redirect the commands of the running update.
  virtual void lockWindow() = 0;
  virtual void restoreCloseBox() = 0;
  // Closes the main window (a failed programming ends so).
  virtual void closeWindow() = 0;

  // Lets the drives go (once: the route's library, its nodes) and asks the application to quit. The
  // caller sends no further command.
  virtual void endRun() = 0;
  virtual bool runEnded() const = 0;
};

}  // namespace romlift::update
