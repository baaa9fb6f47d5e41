/*
 * Turns the compress command's --entry text into its file, identification triple and name, and
 * turns a name into the inverted, FFh-padded bytes of a header's name field. parseEntryArgument
 * tries each colon in turn as the start of six hex digits followed by another colon. storedName
 * checks the name before encoding it.
 */
#include "pack/entry_argument.h"

#include <cctype>

#include "pack/text_values.h"

namespace romlift::pack {
namespace {

constexpr std::size_t kTripleDigits = 6;

bool isHexDigits(std::string_view text) {
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Result<EntryArgument> parseEntryArgument(std::string_view text) {
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    // close indexes the colon that must end the six digits. For "a:b:010203:X", colon 1 gives
    // close 8, which holds '0', so the scan moves on; colon 3 gives close 10, a ':', so FILE is
    // "a:b" and NAME is "X".
    const std::size_t close = colon + 1 + kTripleDigits;
    if (close >= text.size() || text[close] != ':' ||
        !isHexDigits(text.substr(colon + 1, kTripleDigits))) {
      continue;
    }
    const auto triple = parseTriple(text.substr(colon + 1, kTripleDigits));
    if (!triple.ok()) return Error{triple.error()};
    // A match at the very start would leave FILE empty, so the scan stops and the usage error
    // below is returned.
    if (colon == 0) break;
    return EntryArgument{std::string{text.substr(0, colon)}, *triple,
                         std::string{text.substr(close + 1)}};
  }
  return Error{"--entry \"" + std::string{text} +
               "\": expected FILE:VVVVVV:NAME, VVVVVV being the three identification values "
               "in hex"};
}

Result<StoredName> storedName(std::string_view name) {
  const std::string shown = "entry name \"" + std::string{name} + "\": ";
  if (name.size() > package::entry::nameSize) {
    return Error{shown + "longer than the 16 characters the header holds"};
  }
  for (char c : name) {
    if (c < 0x20 || c > 0x7E) return Error{shown + "only printable characters can be stored"};
  }
  const auto separator = name.rfind('\\');
  const auto own = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (own.size() < 4 || !isDigit(own[2]) || !isDigit(own[3])) {
    return Error{shown +
                 "the third and fourth characters after the last \\ must be the revision's "
                 "two digits"};
  }
  StoredName stored{};
  // FFh is NUL inverted, so the padding reads back as the end of the text.
  stored.fill(0xFF);
  for (std::size_t i = 0; i < name.size(); ++i) {
    stored[i] = static_cast<std::uint8_t>(~static_cast<std::uint8_t>(name[i]));
  }
  return stored;
}

}  // namespace romlift::pack
