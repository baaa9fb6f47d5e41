// The packages the safety explorer tries: a raw image for family D (the shipped kind) or family
// A, or a compressed package of one or two entries for family A; each may be damaged on
// purpose. Built from a few choices that a case file keeps, with what each entry truly holds,
// so that the oracle knows the bytes a drive may receive without reading them through the
// program's own decoder.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "package/model_table.h"
#include "package/triple.h"

namespace romlift::safety {

struct EntryChoice {
  package::IdTriple id{};
  std::string name;        // as stored after the last "\": characters 3 and 4 are its digits
  std::uint32_t size = 0;  // bytes of its firmware image
  std::uint64_t seed = 1;  // which firmware-like image
  // The entry's stream cut to this many bytes in its header, as a truncated download leaves it.
  std::optional<std::uint32_t> cutTo;
};

struct PackageChoice {
  enum class Kind { rawD, rawA, compressedA };
  Kind kind = Kind::rawD;
  std::string model = "JJX-573";
  std::string version = "1.02";
  std::vector<EntryChoice> entries;  // compressedA only
};

nlohmann::json toJson(const PackageChoice& choice);
PackageChoice packageChoiceFrom(const nlohmann::json& json);

// A built package and the truth about it.
struct BuiltPackage {
  std::vector<std::uint8_t> bytes;  // image area, then the record
  PackageChoice choice;
  package::ModelRules rules;
  bool compressed = false;
  // The image a drive's upload must carry, by the drive's identification values; none for an
  // entry whose stream is damaged, which must reach no drive.
  std::map<package::IdTriple, std::optional<std::vector<std::uint8_t>>> entryImages;
  // The revision an entry's name gives, where it gives one.
  std::map<package::IdTriple, std::optional<std::uint16_t>> entryRevisions;
  std::uint32_t uploadStart = 0;
  std::uint32_t uploadLength = 0;
  std::uint32_t uploadBlockSize = 0;
  std::uint32_t idBlockOffset = 0;

  std::array<char, 4> versionChars() const;
};

BuiltPackage buildPackage(const PackageChoice& choice);

// The identification values of the drive the explorer's drives carry in block 7.
inline constexpr package::IdTriple kDriveTriple = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9};
inline constexpr package::IdTriple kOtherTriple = {0x21, 0xDE, 0x43, 0xBC, 0x65, 0x9A};

}  // namespace romlift::safety
