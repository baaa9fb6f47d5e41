// The --entry FILE:VVVVVV:NAME text of compress, and the stored name field it gives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pack/result.h"
#include "package/layout.h"
#include "package/triple.h"

namespace romlift::pack {

using StoredName = std::array<std::uint8_t, package::entry::nameSize>;

struct EntryArgument {
  std::string file;
  package::IdTriple entryId{};
  std::string name;
};

// FILE is everything before the first ":VVVVVV:" (so a path may hold colons), NAME everything
// after it.
Result<EntryArgument> parseEntryArgument(std::string_view text);

// The name field as stored: each byte of the text inverted, NUL padding (stored as FFh) after
// it. Refuses a name longer than the field, with other than printable characters, or whose
// part after the last "\" does not carry the revision's two digits as third and fourth
// characters.
Result<StoredName> storedName(std::string_view name);

}  // namespace romlift::pack
