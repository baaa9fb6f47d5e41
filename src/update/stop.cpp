/*
 * Carries out a message row. endWith sets the row's code and shows its box; confirm sets the code
 * only on Yes. Both pass the row's After value to follow.
 */
#include "update/stop.h"

namespace romlift::update {

namespace {

// Only goOn returns done. keepWindow gives the close box back without ending the run, and endRun
// ends it without restoring the close box.
Step follow(Host& host, After after) {
  switch (after) {
    case After::goOn:
      return Step::done;
    case After::keepWindow:
      host.restoreCloseBox();
      return Step::stopped;
    case After::closeAndStop:
      host.closeWindow();
      return stop(host);
    case After::stop:
      return stop(host);
    case After::endRun:
      host.endRun();
      return Step::stopped;
  }
  return Step::stopped;
}

}  // namespace

Step stop(Host& host) {
  host.restoreCloseBox();
  host.endRun();
  return Step::stopped;
}

Step endWith(Host& host, Message message) {
  const MessageRow& row = messageRow(message);
  // The code is set before the box is shown, so it holds whatever follows.
  if (row.exitCode) host.setExitCode(*row.exitCode);
  host.show(message);
  return follow(host, row.after);
}

bool confirm(Host& host, Message message) {
  const MessageRow& row = messageRow(message);
  if (host.show(message) == kIdYes) {
    if (row.exitCode) host.setExitCode(*row.exitCode);
    return true;
  }
  follow(host, row.after);
  return false;
}

}  // namespace romlift::update
