// The ends of the flash procedure, as the message table describes them: the exit code, the
// box, and what follows it. A stop gives the close box back, releases the ASPI library and
// quits; nothing more is sent to any drive.
#pragma once

#include "update/host.h"
#include "update/messages.h"

namespace romlift::update {

// How an upload sequence, a drive's completion or a check ended: done lets the flash
// procedure go on; stopped means nothing more may be sent (the run has ended, or the window
// waits for the user to leave).
enum class Step { done, stopped };

Step stop(Host& host);

// The row's exit code, its box and what follows it.
Step endWith(Host& host, Message message);

// A question: true on Yes, which sets the row's exit code; on No what the row names follows.
bool confirm(Host& host, Message message);

}  // namespace romlift::update
