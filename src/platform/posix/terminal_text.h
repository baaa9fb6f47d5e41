// Texts that reach the terminal from outside the program (a drive's vendor, product and
// revision, the tail of its INQUIRY data) may hold control characters and escape sequences that
// would move the cursor, retitle the terminal or hide a line. They are shown escaped instead.
#pragma once

#include <string>
#include <string_view>

namespace romlift::posix {

// `text` with every byte outside printable ASCII written as an escape: "\t", "\n", "\r", and
// "\xNN" (two upper-case hex digits) for the others, ESC as "\x1B".
std::string escapedText(std::string_view text);

}  // namespace romlift::posix
