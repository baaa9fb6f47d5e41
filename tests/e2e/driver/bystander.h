// A program that only waits, with a window, so that something besides romlift.exe runs in the
// Wine session: when the session ends it has to go too.
#pragma once

namespace romlift::e2e {

// Runs a message loop until the session ends it, or until a generous bound has passed.
int runBystander();

}  // namespace romlift::e2e
