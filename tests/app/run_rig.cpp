/*
 * Builds what the program tests run on: a package of exactly kPackageFileSize bytes whose image
 * area holds a pattern predictable from each offset and whose information record after it holds a
 * PackageSpec's fields; JSON scenarios of simulated drives; and RunRig, which joins a simulated
 * machine, a fake window and the run over that package. The rig's helpers then read the
 * simulator's trace back, keeping only exec requests and their CDB text. The run keeps a span over
 * the rig's package bytes, so those bytes must outlive the run and never be resized.
 */
#include "run_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "drive/commands.h"
#include "package/image_check.h"
#include "package/layout.h"
#include "sim/scenario.h"
#include "sim_rig.h"

namespace romlift::test {

namespace {

// Writes the low `width` bytes of value, most significant first: 0x1234 with width 2 gives 0x12,
// then 0x34. Higher bits are dropped, and nothing checks that at + width stays inside bytes.
void putBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value,
                  std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
}

// Fills a fixed field of `size` bytes: text longer than the field is cut, and a shorter one is
// padded with zeros.
void putText(std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view text,
             std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    bytes[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

// The span views the vector's data, so the vector must hold at least kPackageFileSize bytes.
std::span<std::uint8_t, package::kPackageFileSize> fixedSpan(std::vector<std::uint8_t>& bytes) {
  return std::span<std::uint8_t, package::kPackageFileSize>(bytes.data(),
                                                            package::kPackageFileSize);
}

}  // namespace

// Lets a test predict any image byte from its offset alone: offset 0x2001 gives 0x2001 ^ 0x20 ^
// 0x25 = 0x2004, kept as 0x04.
std::uint8_t imageByte(std::size_t offset) {
  return static_cast<std::uint8_t>(offset ^ (offset >> 8) ^ ((offset >> 13) * 37));
}

std::vector<std::uint8_t> makePackage(const PackageSpec& setup) {
  std::vector<std::uint8_t> bytes(package::kPackageFileSize);
  for (std::size_t i = 0; i < package::kImageAreaSize; ++i) bytes[i] = imageByte(i);
  // The block goes in only when a whole triple fits inside the image area; otherwise the pattern
  // stays there.
  const std::size_t idAt = std::size_t{setup.idBlockOffset} + package::kIdBlockDelta;
  if (idAt + package::kTripleSize <= package::kImageAreaSize) {
    std::copy(setup.idBlock.begin(), setup.idBlock.end(), bytes.begin() + static_cast<long>(idAt));
  }
  namespace info = package::info;
  // The information record begins right after the image area.
  const std::size_t record = package::kImageAreaSize;
  bytes[record + info::flashOptions] = setup.flashOptions;
  putText(bytes, record + info::modelName, setup.model, info::modelNameSize);
  putText(bytes, record + info::firmwareVersion, setup.version, info::firmwareVersionSize);
  putBigEndian(bytes, record + info::uploadStart, setup.uploadStart, 2);
  putBigEndian(bytes, record + info::uploadLength, setup.uploadLength, 4);
  putBigEndian(bytes, record + info::uploadBlockSize, setup.uploadBlockSize, 2);
  putBigEndian(bytes, record + info::idBlockOffset, setup.idBlockOffset, 4);
  bytes[record + info::reserved29] = 0x42;
  putBigEndian(bytes, record + info::commandTimeout, setup.commandTimeout, 2);
  bytes[record + info::unattendedDefault] = setup.unattendedDefault;
  bytes[record + info::exitLogDefault] = setup.exitLogDefault;
  return bytes;
}

std::vector<std::uint8_t> balancedImage(std::vector<std::uint8_t> image) {
  // Pads to an even length of at least two bytes so the 16-bit word fits: size 5 becomes 6, and
  // size 0 becomes 2.
  image.resize(std::max<std::size_t>(image.size() + image.size() % 2, 2));
  // The checksum word sits at kChecksumWordOffset, or in the last two bytes when the image is
  // shorter than that.
  const std::size_t word = std::min(image.size() - 2, package::kChecksumWordOffset);
  image[word] = 0;
  image[word + 1] = 0;
  // The word is zeroed before the sum is taken, so the sum does not count its old value. A sum of
  // 0 gives 0x10000, which the cast turns into 0.
  const auto balance = static_cast<std::uint16_t>(0x10000 - package::imageCheckSum(image));
  image[word] = static_cast<std::uint8_t>(balance >> 8);
  image[word + 1] = static_cast<std::uint8_t>(balance);
  return image;
}

std::string scenarioWith(const std::vector<nlohmann::json>& devices) {
  // Every device goes on one adapter, with virtual time on.
  nlohmann::json scenario = {{"virtualTime", true},
                             {"adapters", nlohmann::json::array({{{"devices", devices}}})}};
  return scenario.dump();
}

nlohmann::json jjx573Drive(int target) {
  return {{"target", target},           {"vendor", "KTV"},
          {"product", "DVDRW JJX-573"}, {"revision", "1.01"},
          {"familyChar", "1"},          {"vendorQuery", true},
          {"vendorProbe", true},        {"block7Triple", "12ED34CB56A9"},
          {"unitAttentions", 2},        {"revisionAfterFlash", "1.02"}};
}

nlohmann::json plainDrive(int target, std::string_view revision) {
  return {{"target", target},
          {"vendor", "ACME"},
          {"product", "DVD-ROM XY"},
          {"revision", std::string(revision)}};
}

nlohmann::json bootDrive(int target) {
  // Reports the revision "BOOT" under the product's identity, with the revision it should show
  // after flashing.
  nlohmann::json drive = plainDrive(target, "BOOT");
  drive["vendor"] = "KTV";
  drive["product"] = "DVDRW JJX-573";
  drive["revisionAfterFlash"] = "1.02";
  return drive;
}

RunRig::RunRig(std::string_view scenarioJson, PackageSpec setup, sim::SimMachineOptions options,
               bool noRestart)
    : system(host, scenarioFrom(scenarioJson), std::move(options)),
      packageBytes(makePackage(setup)),
      run(system, window, fixedSpan(packageBytes), noRestart) {}

void RunRig::expectAdministratorQuestion(int answer) {
  window.expectMessageBox(std::string(kAdministratorText), "Romlift", kMbYesNo | kMbIconInformation,
                          answer);
}

void RunRig::expectRestartQuestion(int answer) {
  window.expectMessageBox(std::string(kRestartText), "Romlift ", kMbYesNo | kMbIconInformation,
                          answer);
}

void RunRig::identifyAndUpdate() {
  identify();
  window.userClicksUpdate();
}

std::vector<nlohmann::json> RunRig::execs() {
  std::vector<nlohmann::json> lines;
  // Parses every trace line and keeps the exec requests in trace order.
  for (const auto& text : system.simulator().traceLines()) {
    auto line = nlohmann::json::parse(text);
    if (line["req"] == "exec") lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> RunRig::cdbs() {
  std::vector<std::string> out;
  for (auto& line : execs()) out.push_back(line["cdb"].get<std::string>());
  return out;
}

// Matches on the CDB's hex text, as the binary test counts "3B05" lines.
std::vector<std::string> RunRig::cdbsStartingWith(std::string_view prefix) {
  std::vector<std::string> out;
  for (auto& cdb : cdbs()) {
    if (cdb.starts_with(prefix)) out.push_back(cdb);
  }
  return out;
}

// The bytes 122-127 of a drive's information block 7, read as the run reaches the drive.
std::string block7Triple(RunRig& rig, std::uint8_t drive) {
  // Reads through the run's own link to the drive; with no answer, the test is marked failed and
  // goes on with an empty string.
  DriveLink link = rig.run.update.link(drive);
  const Reply<InfoBlock> block = readInfoBlock(link, 7);
  if (!block.answer) {
    ADD_FAILURE() << "drive " << int{drive} << " gave no block 7";
    return {};
  }
  return sim::toHex(block.answer->bytes.data() + 122, 6);
}

}  // namespace romlift::test
