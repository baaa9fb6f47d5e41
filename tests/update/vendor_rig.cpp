/*
 * Sets up drives and packages of families A, B and C on a run rig, and turns the commands the fake
 * drive ran into one text line per upload step. putCompressedPackage writes the entry headers and
 * encoder streams back to back into the front of the rig's package bytes. uploadTrail reads the
 * rig's executed CDBs and keeps only those starting with F30F82 or F30F80. block, blocks and
 * program build lines in the same format from the image, so a test compares the two vectors
 * directly. Both sides write hex in upper case through hex(), so a line matches only when the CDB
 * text and CRC text are upper case as well.
 */
#include "vendor_rig.h"

#include <algorithm>
#include <cstdio>

#include "encoder/stream_encoder.h"
#include "package/image_check.h"
#include "package/layout.h"
#include "sim/trace.h"

namespace romlift::test {

namespace {

namespace entry = package::entry;

// Zero-padded upper-case hex, for example value 0x1E8000 with 8 digits gives "001E8000"; the
// 16-byte buffer holds at most 15 digits and the terminator.
std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Most significant byte first into bytes[at] to bytes[at + 3], keeping only the low 32 bits of
// value; 0x1F0000 becomes 00 1F 00 00. No bounds check is made, so at + 4 must not exceed the
// vector's size.
void putBigEndian32(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
}

}  // namespace

// The product is renamed before update() runs, so a "product" key in changes wins over the rename;
// update() replaces whole top-level values and does not merge nested objects.
nlohmann::json vendorDrive(int target, const nlohmann::json& changes) {
  nlohmann::json drive = jjx573Drive(target);
  drive["product"] = "DVDRW ZJX-962";
  drive.update(changes);
  return drive;
}

// An array holding a single fault object; the sense key is always 4.
nlohmann::json refusal(std::string_view cdb, int nth) {
  return nlohmann::json::array({{{"cdb", cdb}, {"nth", nth}, {"senseKey", 4}}});
}

// The two answers are set up before identify() and the click, which are the calls that bring the
// questions up.
void updateAnsweringNoToRestart(RunRig& rig) {
  rig.expectAdministratorQuestion();
  rig.expectRestartQuestion(kIdNo);
  rig.identify();
  rig.window.userClicksUpdate();
}

// Only the model is set; every other field keeps PackageSpec's default.
PackageSpec vendorPackage(std::string model) {
  PackageSpec setup;
  setup.model = std::move(model);
  return setup;
}

void putCompressedPackage(std::vector<std::uint8_t>& packageBytes,
                          const std::vector<PackageEntry>& entries) {
  // The whole image area becomes FFh first, so every byte past the last entry stays FFh;
  // packageBytes must hold at least kImageAreaSize bytes, and the entries are not checked against
  // that size.
  std::fill_n(packageBytes.begin(), package::kImageAreaSize, std::uint8_t{0xFF});
  std::size_t at = 0;
  for (const auto& item : entries) {
    const std::vector<std::uint8_t> stream = encoder::encodeStream(item.image);
    const auto header = packageBytes.begin() + static_cast<std::ptrdiff_t>(at);
    // Zeroing the header first leaves every byte between the written fields at 0.
    std::fill_n(header, entry::headerSize, std::uint8_t{0});
    std::copy(package::kPackageTag.begin(), package::kPackageTag.end(), header + entry::tag);
    std::copy(item.id.begin(), item.id.end(), header + entry::id);
    putBigEndian32(packageBytes, at + entry::origSize, item.image.size());
    putBigEndian32(packageBytes, at + entry::compSize, stream.size());
    // Each name character is stored bit-inverted over an FFh-filled field, so the unused tail
    // reads as NUL once inverted back; the name must fit in nameSize bytes.
    std::fill_n(header + entry::name, entry::nameSize, std::uint8_t{0xFF});
    std::transform(item.name.begin(), item.name.end(), header + entry::name, [](char c) {
      return static_cast<std::uint8_t>(~static_cast<unsigned char>(c));
    });
    // The stream follows its header directly and the next header starts right after it, with no
    // padding between entries.
    std::copy(stream.begin(), stream.end(), header + entry::headerSize);
    at += entry::headerSize + stream.size();
  }
}

std::vector<std::string> uploadTrail(RunRig& rig) {
  std::vector<std::string> trail;
  for (const auto& line : rig.execs()) {
    const std::string cdb = line["cdb"].get<std::string>();
    // The CDB is hex text, two characters per byte. Characters 8 to 15 are bytes 4 to 7 (drive
    // address) and 16 to 19 are bytes 8 and 9 (length), so "F30F8200001E800080000000" gives "block
    // 001E8000 8000" and the CRC. For F30F80, characters 6 and 7 are byte 3, the option byte.
    if (cdb.starts_with("F30F82")) {
      trail.push_back("block " + cdb.substr(8, 8) + " " + cdb.substr(16, 4) + " " +
                      line["crc32"].get<std::string>());
    } else if (cdb.starts_with("F30F80")) {
      trail.push_back("program " + cdb.substr(6, 2));
    }
  }
  return trail;
}

// The CRC covers source[offset, offset + length), which must lie inside source; the address and
// length are printed as uploadTrail prints them.
std::string block(std::span<const std::uint8_t> source, std::uint32_t offset,
                  std::uint32_t driveAddress, std::uint32_t length) {
  return "block " + hex(driveAddress, 8) + " " + hex(length, 4) + " " +
         sim::crc32Hex(source.subspan(offset, length));
}

std::string program(std::uint8_t option) {
  return "program " + hex(option, 2);
}

// Block k is read from offset + k * size and sent to address + k * size; offset 0, address 0, size
// 0x8000 and count 62 end with a block at 0x1E8000.
std::vector<std::string> blocks(std::span<const std::uint8_t> source, std::uint32_t offset,
                                std::uint32_t address, std::uint32_t size, std::uint32_t count) {
  std::vector<std::string> lines;
  for (std::uint32_t k = 0; k < count; ++k) {
    lines.push_back(block(source, offset + k * size, address + k * size, size));
  }
  return lines;
}

// first() requires packageBytes to hold at least kImageAreaSize bytes.
std::span<const std::uint8_t> imageArea(RunRig& rig) {
  return std::span<const std::uint8_t>(rig.packageBytes).first(package::kImageAreaSize);
}

}  // namespace romlift::test
