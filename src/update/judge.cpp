#include "update/judge.h"

#include <algorithm>

namespace romlift::update {

namespace {

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool printable(char c) {
  return c >= 0x20 && c < 0x7F;
}

bool shows(const std::array<char, 4>& field, std::string_view marker) {
  return std::equal(marker.begin(), marker.end(), field.begin());
}

}  // namespace

PackageFacts packageFactsOf(const package::Package& package) {
  const auto version = package.firmwareVersionBytes();
  return PackageFacts{package.modelName(), package::rulesOf(package.modelName()),
                      upperAscii(static_cast<char>(version[0])),
                      upperAscii(static_cast<char>(version[1]))};
}

std::optional<Revision> revisionOf(const InquiryAnswer& answer, bool threeDigit) {
  const std::array<char, 4>& r = answer.revision;
  if (!answer.identityComplete || !std::all_of(r.begin(), r.end(), printable)) return std::nullopt;
  return Revision{r[1], package::versionNumber(threeDigit, r[0], r[2], r[3])};
}

bool bootModeCounts(const InquiryAnswer& answer, const PackageFacts& package) {
  if (!answer.identityComplete || answer.peripheralType != kCdDvdDeviceType) return false;
  const bool marker = package.rules.safeModeMarker ? shows(answer.productTail, "SAFE")
                                                   : shows(answer.revision, "BOOT");
  if (!marker) return false;
  const std::string_view vendor(answer.vendorBytes.data(), answer.vendorBytes.size());
  if (vendor != package::kMakerVendor) return false;
  const std::string_view product(answer.productBytes.data(), answer.productBytes.size());
  const std::optional<std::string_view> named = package::modelNamedIn(product);
  return !named || *named == package.model;
}

Verdict judge(const DriveFacts& facts, const std::optional<Revision>& revision,
              const PackageFacts& package) {
  if (!facts.answered) return Verdict::notJudged;
  if (facts.notQueued) {
    return leavesDriveUnjudged(*facts.notQueued) ? Verdict::notJudged : Verdict::notMatching;
  }
  // Identification ended before it decided on the drive.
  if (!facts.queued) return Verdict::notJudged;
  if (package.rules.family == package::Family::none) return Verdict::unsupportedModel;
  if (facts.bootMode) return Verdict::bootMode;
  if (!revision) return Verdict::notJudged;
  if (!package.rules.threeDigitVersion && facts.familyChar != package.versionChar0) {
    return Verdict::notMatching;
  }
  if (revision->versionChar != package.versionChar1) return Verdict::fits;
  if (facts.packageVersionValue < revision->number) return Verdict::newer;
  if (facts.packageVersionValue == revision->number) return Verdict::same;
  return Verdict::older;
}

}  // namespace romlift::update
