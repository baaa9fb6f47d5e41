#include "package/entry_check.h"

#include <algorithm>
#include <memory>

#include "package/decoder.h"
#include "package/entry_lookup.h"
#include "package/layout.h"

namespace romlift::package {

namespace {

// The entry the last lookup read carries the tag, so it is an entry and not what follows one.
bool taggedEntryInArea(std::span<const std::uint8_t> imageArea, const EntryLookup& lookup) {
  const std::uint64_t offset = std::uint64_t{lookup.entryIdPos} - entry::id;
  const std::uint64_t dataEnd = offset + entry::headerSize + std::uint64_t{lookup.entryCompSize};
  if (offset + entry::headerSize > imageArea.size() || dataEnd > imageArea.size()) return false;
  const auto tag = imageArea.subspan(static_cast<std::size_t>(offset), kPackageTagSize);
  return std::equal(tag.begin(), tag.end(), kPackageTag.begin());
}

}  // namespace

bool entriesExpandWhole(std::span<const std::uint8_t> imageArea) {
  SilentReport report;
  EntryLookup lookup;
  for (std::uint8_t restart : {std::uint8_t{1}, std::uint8_t{2}}) {
    findPackageEntry(imageArea, lookup, restart);
    if (!taggedEntryInArea(imageArea, lookup)) {
      // The first entry must be one; after it, nothing more is an entry.
      if (restart == 1) return false;
      break;
    }
    // A decoder of its own for each entry, as each drive's expansion gets.
    EntryLookup expanded = lookup;
    const auto decoder = std::make_unique<Decoder>(report);
    decoder->expandPackageEntry(imageArea, expanded);
    if (!decoder->lastExpansionWhole()) return false;
  }
  return true;
}

}  // namespace romlift::package
