// Helpers for the tests of the vendor upload (families A, B and C): drives of those families on
// a run rig, compressed packages built in memory with the encoder, and the upload as the drive
// saw it, one line per UPLOAD BLOCK or PROGRAM FLASH.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/triple.h"
#include "run_rig.h"

namespace romlift::test {

// A vendor drive at revision 1.01 ("1.02" after programming), family character '1', block 7
// triple 12 ED 34 CB 56 A9. The keys of `changes` are added or replaced.
nlohmann::json vendorDrive(int target = 0,
                           const nlohmann::json& changes = nlohmann::json::object());
// A fault list of one refusal: the nth command starting with `cdb` fails with sense key 4.
nlohmann::json refusal(std::string_view cdb, int nth);

// Identification with Yes to the administrator question, a click on Update, and No to the
// restart question at the end.
void updateAnsweringNoToRestart(RunRig& rig);

// The shipped record values with another model.
PackageSpec vendorPackage(std::string model);

// One entry of a compressed package: the drive it is for, its name (the third and fourth
// characters of the part after the last "\" are the revision's digits) and its image.
struct PackageEntry {
  package::IdTriple id;
  std::string name;
  std::vector<std::uint8_t> image;
};

// Replaces the image area of `packageBytes` (image area, then record) by a compressed package of
// one or two entries; the rest of the area is FFh.
void putCompressedPackage(std::vector<std::uint8_t>& packageBytes,
                          const std::vector<PackageEntry>& entries);

// What the drive saw of the upload, in order: "block AAAAAAAA LLLL CRC" (drive address, length,
// CRC-32 of the data) and "program OO" (option byte).
std::vector<std::string> uploadTrail(RunRig& rig);

// The line of a block of `source` from `offset`, `length` bytes, to `driveAddress`.
std::string block(std::span<const std::uint8_t> source, std::uint32_t offset,
                  std::uint32_t driveAddress, std::uint32_t length);
std::string program(std::uint8_t option);

// `count` blocks of `size` bytes from image offset `offset` to drive addresses from `address`.
std::vector<std::string> blocks(std::span<const std::uint8_t> source, std::uint32_t offset,
                                std::uint32_t address, std::uint32_t size, std::uint32_t count);

// The image area of the rig's package.
std::span<const std::uint8_t> imageArea(RunRig& rig);

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace romlift::test
