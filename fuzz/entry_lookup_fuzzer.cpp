// Runs the callers' lookup sequence over arbitrary image areas (entry 1, then entry 2, then one
// more), reads what identification reads, and expands a matching entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "package/decoder.h"
#include "package/entry_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace romlift::package;
  if (size < 3) return 0;
  EntryLookup lookup;
  lookup.driveId = {data[0], data[1], data[2]};
  const std::span<const std::uint8_t> area(data + 3, size - 3);

  bool matched = false;
  for (const int restart : {1, 2, 0}) {
    matched = findPackageEntry(area, lookup, static_cast<std::uint8_t>(restart));
    // A matching entry lies wholly inside the area; whatever the result, a later lookup
    // starts inside it or at its end.
    if (matched && std::uint64_t{lookup.entryInputPos} + lookup.entryCompSize > area.size()) {
      std::abort();
    }
    if (lookup.entryCursor > area.size()) std::abort();
    if (entryId(area, lookup).has_value() !=
        (std::uint64_t{lookup.entryIdPos} + 6 <= area.size())) {
      std::abort();
    }
    static_cast<void>(entryRevision(area, lookup));
    if (matched) break;
  }
  if (!matched) return 0;

  // The decoder's texts go nowhere.
  romlift::package::SilentReport report;
  Decoder decoder(report);
  lookup.entryOrigSize = std::min<std::uint32_t>(lookup.entryOrigSize, 65'536);
  decoder.expandPackageEntry(area, lookup);
  if (lookup.entryInputPos > area.size()) std::abort();
  return 0;
}
