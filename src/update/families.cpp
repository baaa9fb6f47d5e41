/*
 * Places a package model in an upload family or group by exact lookup in fixed lists, and turns
 * revision characters into a one-byte version number.
 */
#include "update/families.h"

#include <algorithm>
#include <array>

namespace romlift::update {

namespace {

constexpr std::array<std::string_view, 5> kFamilyA = {"ZJX-962", "VJX-963", "VJQ-963", "ZJX-966",
                                                      "YJX-96C"};
constexpr std::array<std::string_view, 4> kFamilyB = {"ZJX-960", "VJX-965", "FJX-963", "GJX-963"};
constexpr std::array<std::string_view, 1> kFamilyC = {"ZJX-96C"};
constexpr std::array<std::string_view, 2> kFamilyD = {"JJX-573", "JJX-575"};
constexpr std::array<std::string_view, 3> kFamilyE = {"JJQ-363", "JJQ-365", "YJQ-963"};
constexpr std::array<std::string_view, 2> kSafeModeMarkerModels = {"ZJX-963", "ZJX-965"};

template <std::size_t N>
bool lists(const std::array<std::string_view, N>& models, std::string_view model) {
  return std::find(models.begin(), models.end(), model) != models.end();
}

std::uint8_t digit(char c) {
  return static_cast<std::uint8_t>(c - '0');
}

}  // namespace

Family familyOf(std::string_view model) {
  // The family lists share no model, so this order never changes a result; the two marker models
  // fall through to none.
  if (lists(kFamilyA, model)) return Family::A;
  if (lists(kFamilyB, model)) return Family::B;
  if (lists(kFamilyC, model)) return Family::C;
  if (lists(kFamilyD, model)) return Family::D;
  if (lists(kFamilyE, model)) return Family::E;
  return Family::none;
}

bool inThreeDigitVersionGroup(std::string_view model) {
  return lists(kFamilyD, model) || lists(kFamilyE, model);
}

bool isSafeModeMarkerModel(std::string_view model) {
  return lists(kSafeModeMarkerModels, model);
}

std::uint8_t versionNumber(bool threeDigit, char c0, char c2, char c3) {
  // Example: "9.87" gives 87; with threeDigit it gives 987, which the mask turns into 219.
  const unsigned tensAndUnits = digit(c2) * 10u + digit(c3);
  const unsigned value = threeDigit ? digit(c0) * 100u + tensAndUnits : tensAndUnits;
  return static_cast<std::uint8_t>(value & 0xFFu);
}

}  // namespace romlift::update
