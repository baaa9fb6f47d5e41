// SPDX-License-Identifier: Apache-2.0
#include "app/sense_words.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "scsi/sense.h"

namespace romlift::app {

namespace {

// Names by sense key number, 0 through 15.
constexpr std::array<std::string_view, 16> kKeyNames = {
    "no sense",         "recovered error", "not ready",      "medium error",
    "hardware error",   "illegal request", "unit attention", "data protect",
    "blank check",      "vendor specific", "copy aborted",   "aborted command",
    "obsolete key 0Ch", "volume overflow", "miscompare",     "completed"};

struct AdditionalSense {
  std::uint8_t asc;
  std::uint8_t ascq;
  std::string_view words;
};

// The codes a drive gives while it is identified, written and restarted.
constexpr AdditionalSense kAdditionalSenses[] = {
    {0x04, 0x00, "not ready, cause not reportable"},
    {0x04, 0x01, "becoming ready"},
    {0x04, 0x02, "an initializing command is required"},
    {0x0C, 0x00, "write error"},
    {0x11, 0x00, "unrecovered read error"},
    {0x20, 0x00, "invalid command operation code"},
    {0x24, 0x00, "invalid field in the command"},
    {0x26, 0x00, "invalid field in the parameter list"},
    {0x28, 0x00, "not ready to ready change, the medium may have changed"},
    {0x29, 0x00, "power on, reset or bus reset occurred"},
    {0x2C, 0x00, "command sequence error"},
    {0x3A, 0x00, "medium not present"},
    {0x3F, 0x01, "microcode has been changed"},
    {0x44, 0x00, "internal target failure"},
};

// Two upper-case hex digits and an "h": 12 becomes "0Ch".
std::string hexByte(std::uint8_t value) {
  std::array<char, 3> text{};
  std::snprintf(text.data(), text.size(), "%02X", value);
  return std::string(text.data()) + "h";
}

}  // namespace

// A pair in the table adds its words after the key's name, e.g. key 5, ASC 24h, ASCQ 00h gives
// "illegal request: invalid field in the command (sense key 5, ASC 24h, ASCQ 00h)"; ASCQ 01h would
// give only "illegal request (sense key 5, ASC 24h, ASCQ 01h)".
std::optional<std::string> senseInWords(const Sense& sense) {
  const std::optional<scsi::SenseFacts> facts = scsi::decodeSense(sense);
  // Sense that decodeSense rejects gives nothing, and the report turns that into empty words.
  if (!facts) return std::nullopt;
  const auto [key, asc, ascq] = *facts;
  std::string words(kKeyNames[key]);
  for (const AdditionalSense& known : kAdditionalSenses) {
    if (known.asc == asc && known.ascq == ascq) {
      words += ": ";
      words += known.words;
    }
  }
  return words + " (sense key " + std::to_string(key) + ", ASC " + hexByte(asc) + ", ASCQ " +
         hexByte(ascq) + ")";
}

}  // namespace romlift::app
