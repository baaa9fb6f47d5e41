/*
 * Converts command-line text into numbers and identification bytes, and renders bytes and numbers
 * as upper-case hex or escaped text for printing. The parsers report failure as an empty optional
 * or an Error line. The printers share one digit table and cannot fail.
 */
#include "pack/text_values.h"

#include <cstddef>

namespace romlift::pack {
namespace {

std::optional<std::uint32_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::optional<std::uint32_t> parseNumber(std::string_view text, std::uint32_t max) {
  std::uint32_t base = 10;
  // The prefix counts only when a digit follows it, so "0x" alone stays decimal and fails on the
  // x. The running value is 64-bit and is compared with max after every digit, so it cannot
  // overflow. For example, "0x1F" with max 255 gives 1, then 31.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = hexDigit(c);
    if (!digit || *digit >= base) return std::nullopt;
    value = value * base + *digit;
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<package::IdTriple> parseTriple(std::string_view text) {
  const std::string shown{text};
  if (text.size() != 6) {
    return Error{"identification triple \"" + shown + "\": expected six hex digits, e.g. 123456"};
  }
  package::IdTriple triple{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto high = hexDigit(text[2 * i]);
    const auto low = hexDigit(text[2 * i + 1]);
    if (!high || !low) {
      return Error{"identification triple \"" + shown + "\": expected six hex digits, e.g. 123456"};
    }
    const auto value = static_cast<std::uint8_t>(*high * 16 + *low);
    triple[2 * i] = value;
    // Each stored value is followed by its one's complement, so "123456" becomes 12 ED 34 CB 56
    // A9.
    triple[2 * i + 1] = static_cast<std::uint8_t>(~value);
  }
  return triple;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 0x0F];
  }
  return text;
}

std::string hexNumber(std::uint32_t value, int digits) {
  // Digits are filled from the right, so only the low 4×digits bits appear: value 1F0h with two
  // digits gives "F0h".
  std::string text(static_cast<std::size_t>(digits), '0');
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    *it = kHexDigits[value & 0x0F];
    value >>= 4;
  }
  return text + 'h';
}

std::string printableText(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b >= 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else {
      text += "\\x";
      text += kHexDigits[b >> 4];
      text += kHexDigits[b & 0x0F];
    }
  }
  return text;
}

std::string blankImageText(std::span<const std::uint8_t> image) {
  if (image.empty()) return "empty; an image must hold firmware";
  return "every byte is " + hexNumber(image.front(), 2) + "; an image must hold firmware";
}

}  // namespace romlift::pack
