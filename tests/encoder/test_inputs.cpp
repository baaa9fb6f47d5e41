#include "test_inputs.h"

#include <string_view>

#include "synth/firmware_image.h"

namespace romlift::encoder::testing {

std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2'654'435'761u + 1;
  for (std::uint8_t& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

namespace {

std::vector<std::uint8_t> text(std::size_t size) {
  constexpr std::string_view kLines =
      "Drive not ready: the tray is open.\n"
      "Firmware update finished; restart the computer to use the drive.\n"
      "The drive did not answer in time (timeout 90 s).\n";
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(kLines[(i * 7 + i / 97) % kLines.size()]));
  }
  return bytes;
}

std::vector<std::uint8_t> repeated(std::vector<std::uint8_t> unit, std::size_t times) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  return bytes;
}

std::vector<std::uint8_t> allByteValues() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  return bytes;
}

}  // namespace

void PrintTo(const InputCase& input, std::ostream* os) {
  *os << input.name;
}

std::vector<InputCase> variedInputs() {
  using Bytes = std::vector<std::uint8_t>;
  return {
      {"Empty", [] { return Bytes{}; }},
      {"OneByte", [] { return Bytes{0x5A}; }},
      {"TwoBytes",
       [] {
         return Bytes{0xFF, 0x00};
       }},
      {"ThreeSameBytes", [] { return Bytes(3, 0xFF); }},
      {"RunOf4096", [] { return Bytes(4'096, 0xFF); }},
      {"LongRunOfZeros", [] { return Bytes(300'000, 0x00); }},
      {"AllByteValuesOnce", allByteValues},
      {"TwoSymbolNoise",
       [] {
         Bytes bytes = noise(5'000, 3);
         for (std::uint8_t& b : bytes) b = (b & 1) != 0 ? 'a' : 'b';
         return bytes;
       }},
      {"Text", [] { return text(50'000); }},
      {"Firmware256K", [] { return synth::firmwareImage(262'144, 11); }},
      {"Firmware4095", [] { return synth::firmwareImage(4'095, 12); }},
      {"Firmware4096", [] { return synth::firmwareImage(4'096, 13); }},
      {"Firmware4097", [] { return synth::firmwareImage(4'097, 14); }},
      {"Noise70000", [] { return noise(70'000, 1); }},
      // More literals than one block can count, then a block boundary inside a run.
      {"NoiseThenRun",
       [] {
         Bytes bytes = noise(65'536, 2);
         bytes.insert(bytes.end(), 70'000, 0xFF);
         return bytes;
       }},
      // Copies of the unit lie exactly 4,096 bytes back, the farthest a match may reach.
      {"NoiseRepeatedAt4096", [] { return repeated(noise(4'096, 4), 3); }},
      // One byte too far: the copies can only be reached in part.
      {"NoiseRepeatedAt4097", [] { return repeated(noise(4'097, 5), 3); }},
      // Every match at one distance: the position code is sent as its single symbol, with
      // and without extra bits.
      {"AlternatingPair",
       [] {
         return repeated({'a', 'b'}, 600);
       }},
      {"PeriodOfFive",
       [] {
         return repeated({1, 2, 3, 4, 5}, 900);
       }},
      // Patterns whose period is shorter than the match: overlapping copies.
      {"ShortPeriods",
       [] {
         return repeated({1, 2, 3, 1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9}, 5'000);
       }},
  };
}

}  // namespace romlift::encoder::testing
