/*
 * Decides whether a drive gets the package. It compares identity strings, recognises the maker's
 * drives and drives in boot mode, and turns revision characters into version numbers. judge checks
 * in a fixed order. It looks first at what identification recorded in the drive facts, then at the
 * package's family, then at the drive's fresh answer, which must still be a complete CD/DVD answer
 * from the same drive. Only after that does it weigh boot mode, the family character and the
 * version number. Identification calls sameDrive, makersDrive and bootModeCounts as well, so the
 * same rules apply before a block 7 write and before an upload.
 */
#include "update/judge.h"

#include <algorithm>
#include <string>
#include <vector>

namespace romlift::update {

namespace {

char upperAscii(char c) {
  // Only ASCII a to z change; every other byte passes through unchanged.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool shows(const std::array<char, 4>& field, std::string_view marker) {
  // Compares the field's leading characters with the marker, so a four-character marker such as
  // "BOOT" must match all four, case included.
  return std::equal(marker.begin(), marker.end(), field.begin());
}

// A product identification or a model as they are compared: upper case, without blanks,
// dashes and zero bytes.
std::string compared(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // For example, "jjx-573 " becomes "JJX573".
    if (c == ' ' || c == '-' || c == '\0') continue;
    out.push_back(upperAscii(c));
  }
  return out;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `product` (compared) names `model` (compared): the model's text, not followed by a
// further digit ("JJX5735" names another model than JJX-573).
bool names(const std::string& product, const std::string& model) {
  // Each search starts one past the last hit, so later hits are still tried. In "JJX5735JJX573"
  // the first "JJX573" is followed by a 5, but the second ends the text and counts.
  for (std::size_t at = product.find(model); at != std::string::npos;
       at = product.find(model, at + 1)) {
    const std::size_t end = at + model.size();
    if (end == product.size() || !isDigit(product[end])) return true;
  }
  return false;
}

}  // namespace

bool sameDrive(const DriveFacts& facts, const InquiryAnswer& answer) {
  // Both sides take the identity through takeIdentity, so stored and fresh vendor and product are
  // normalised alike before they are compared.
  DriveFacts now;
  now.takeIdentity(answer.identity);
  return now.vendor == facts.vendor && now.product == facts.product;
}

PackageFacts packageFactsOf(const package::Package& package) {
  const auto version = package.firmwareVersionBytes();
  // The first two version bytes, upper-cased, become the characters that judge matches the family
  // character and the revision letter against.
  return PackageFacts{package.modelName(), package::rulesOf(package.modelName()),
                      upperAscii(static_cast<char>(version[0])),
                      upperAscii(static_cast<char>(version[1]))};
}

std::optional<Revision> revisionOf(const InquiryAnswer& answer, bool threeDigit) {
  const std::array<char, 4>& r = answer.revision;
  if (!answer.identityComplete) return std::nullopt;
  // Revision characters 0, 2 and 3 make the number, and character 1 is kept apart as the version
  // character. An incomplete answer, or a number versionNumber refuses, gives no revision.
  const std::optional<std::uint16_t> number = package::versionNumber(threeDigit, r[0], r[2], r[3]);
  if (!number) return std::nullopt;
  return Revision{r[1], *number};
}

bool makersDrive(const InquiryAnswer& answer) {
  std::string_view vendor(answer.vendorBytes.data(), answer.vendorBytes.size());
  std::string_view maker = package::kMakerVendor;
  const auto trim = [](std::string_view& text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  };
  trim(vendor);
  trim(maker);
  // Trailing blanks and zero bytes are trimmed from both texts, and only a complete answer can
  // match.
  return answer.identityComplete && vendor == maker;
}

bool bootModeCounts(const InquiryAnswer& answer, const PackageFacts& package) {
  if (!answer.identityComplete || answer.peripheralType != kCdDvdDeviceType) return false;
  // The model's rule picks the marker: "SAFE" at the product tail, or "BOOT" in the revision
  // field.
  const bool marker = package.rules.safeModeMarker ? shows(answer.productTail, "SAFE")
                                                   : shows(answer.revision, "BOOT");
  if (!marker || !makersDrive(answer)) return false;
  const std::string product =
      compared(std::string_view(answer.productBytes.data(), answer.productBytes.size()));
  const std::string model = compared(package.model);
  if (!model.empty() && names(product, model)) {
    // The package's model, and no other model of the table beside it.
    const std::vector<std::string_view> models = package::knownModels();
    return std::none_of(models.begin(), models.end(), [&](std::string_view other) {
      const std::string known = compared(other);
      return known != model && names(product, known);
    });
  }
  // A product that names no model counts only when it carries no digit. For example, "JJX574"
  // against package model JJX573 fails.
  return std::none_of(product.begin(), product.end(), isDigit);
}

Verdict judge(const DriveFacts& facts, const std::optional<InquiryAnswer>& reread,
              const PackageFacts& package) {
  if (!facts.answered) return Verdict::notJudged;
  if (facts.notQueued) {
    // The reason recorded by identification decides between the two: leavesDriveUnjudged gives
    // notJudged, and any other reason gives notMatching.
    return leavesDriveUnjudged(*facts.notQueued) ? Verdict::notJudged : Verdict::notMatching;
  }
  // Identification ended before it decided on the drive.
  if (!facts.queued) return Verdict::notJudged;
  if (package.rules.family == package::Family::none) return Verdict::unsupportedModel;
  // What the drive answers now, not what it answered at identification, decides.
  if (!reread || !reread->identityComplete || reread->peripheralType != kCdDvdDeviceType ||
      !sameDrive(facts, *reread)) {
    return Verdict::notJudged;
  }
  if (!makersDrive(*reread)) return Verdict::notMatching;
  // A boot-mode drive skips the version comparison but must still show its marker now.
  if (facts.bootMode)
    return bootModeCounts(*reread, package) ? Verdict::bootMode : Verdict::notJudged;
  const std::optional<Revision> revision = revisionOf(*reread, package.rules.threeDigitVersion);
  if (!revision || !facts.packageVersionValue) return Verdict::notJudged;
  // Only packages with a two-digit version check the family character.
  if (!package.rules.threeDigitVersion && facts.familyChar != package.versionChar0) {
    return Verdict::notMatching;
  }
  // A different second version character fits whatever the numbers are.
  if (revision->versionChar != package.versionChar1) return Verdict::fits;
  // Package 120 against drive 125 gives newer, 125 against 125 gives same, and 130 against 125
  // gives older.
  if (*facts.packageVersionValue < revision->number) return Verdict::newer;
  if (*facts.packageVersionValue == revision->number) return Verdict::same;
  return Verdict::older;
}

}  // namespace romlift::update
