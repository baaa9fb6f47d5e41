// The model groups of the package's target model. Every model test compares the package's
// modelName as whole text, case-sensitive, never what a drive reports.
#pragma once

#include <cstdint>
#include <string_view>

namespace romlift::update {

// The upload family of a package model; none for a model outside every family.
enum class Family { A, B, C, D, E, none };

// Families are tried in the order A to E; the first that lists the model applies.
Family familyOf(std::string_view model);

// Families D and E carry a version number with hundreds, and their drives are not tested by
// their family character.
bool inThreeDigitVersionGroup(std::string_view model);

// Models whose boot mode shows as "SAFE" in INQUIRY bytes 20-23 instead of "BOOT" in 32-35.
bool isSafeModeMarkerModel(std::string_view model);

// A version number from the four characters of a revision ("1.02"): with hundreds for the
// three-digit group (102), tens and units for the others (2). The second character takes no
// part. Computed modulo 256, as the drives' revisions are compared as one byte.
std::uint8_t versionNumber(bool threeDigit, char c0, char c2, char c3);

}  // namespace romlift::update
