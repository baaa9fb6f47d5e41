// The number and identification-triple texts that the command line takes and info prints.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pack/result.h"
#include "package/triple.h"

namespace romlift::pack {

// A number written in decimal or as 0x-hex, from 0 to max; nothing else on the text.
std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t max);

// "VVVVVV": three identification values in hex. The result is the stored form, each value
// followed by its one's complement.
Result<package::IdTriple> parseTriple(std::string_view text);

// Upper-case hex, two digits a byte, no separators.
std::string hexText(std::span<const std::uint8_t> bytes);

// A number as the record documents it: `digits` upper-case hex digits and an "h", e.g. 001F0000h.
std::string hexNumber(std::uint32_t value, int digits);

// Why a blank image (package::imageIsBlank) is refused: "empty" or the byte it repeats.
std::string blankImageText(std::span<const std::uint8_t> image);

// Printable ASCII as it stands, every other byte as \xHH.
std::string printableText(std::span<const std::uint8_t> bytes);

}  // namespace romlift::pack
