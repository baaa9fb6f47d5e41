/*
 * Copies printable ASCII bytes as they are and writes every other byte as an escape, so the result
 * never carries a raw control byte.
 */
#include "platform/posix/terminal_text.h"

namespace romlift::posix {

std::string escapedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so bytes from 0x80 up count as non-printable and index the digit table within 0 to
    // 15; 0xE9 gives "\xE9".
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    }
  }
  return shown;
}

}  // namespace romlift::posix
