// The model table: a row per model the program knows, with its upload family and every rule
// that belongs to the model. Every model test compares the package's modelName as whole text,
// case-sensitive, never what a drive reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace romlift::package {

// The upload family of a package model; none for a model outside every family.
enum class Family { A, B, C, D, E, none };

struct ModelRules {
  Family family = Family::none;
  // Families D and E carry a version number with hundreds, and their drives are not tested by
  // their family character.
  bool threeDigitVersion = false;
  // The drive's boot mode shows as "SAFE" in INQUIRY bytes 20-23 instead of "BOOT" in 32-35.
  bool safeModeMarker = false;
  // Family E sends a one-block boot step first when the package's options ask for it.
  bool bootStep = false;
  // A drive that carries its identification values in VENDOR INQUIRY takes no package with
  // lower values than its own.
  bool refusesLowerIdValues = false;
};

// The rules of `model`; the defaults for a model the table does not list.
ModelRules rulesOf(std::string_view model);

// The vendor identification (INQUIRY bytes 8-15, blank-padded) of the drives of every model in
// the table: one maker's drives.
inline constexpr std::string_view kMakerVendor = "KTV     ";
// The model of the table whose name shows in a drive's product identification ("DVDRW
// JJX-573" shows JJX-573), or none.
std::optional<std::string_view> modelNamedIn(std::string_view product);

Family familyOf(std::string_view model);

// Every model the table lists, as written there (the comparison is exact, case included).
std::vector<std::string_view> knownModels();
// Families C, D and E send the image area as it stands; only A and B expand a compressed
// package first, so a compressed package for the others would flash the container itself.
bool sendsImageAreaAsItStands(Family family);
bool inThreeDigitVersionGroup(std::string_view model);
bool isSafeModeMarkerModel(std::string_view model);

// A version number from the four characters of a revision ("1.02"): with hundreds for the
// three-digit group (102), tens and units for the others (2). The second character takes no
// part. Whole numbers: a drive on 3.00 is newer than 1.02, never 300 modulo 256. None when a
// character that counts is not a digit (a blank name, "BOOT"): such a version compares with
// nothing.
std::optional<std::uint16_t> versionNumber(bool threeDigit, char c0, char c2, char c3);

}  // namespace romlift::package
