/*
 * Splits an INQUIRY identity text into vendor, product and revision, names each verdict and tells
 * which verdicts still want the package.
 */
#include "update/drive_facts.h"

namespace romlift::update {

namespace {

constexpr std::size_t kVendorLength = 8;
constexpr std::size_t kProductLength = 16;
constexpr std::size_t kRevisionLength = 4;

std::string field(std::string_view identity, std::size_t start, std::size_t length) {
  // A start past the text's end gives an empty field, and a short text gives a shorter one; only
  // trailing blanks are cut, so "AB  " gives "AB".
  if (start >= identity.size()) return {};
  std::string_view text = identity.substr(start, length);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::string_view verdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::fits:
      return "fits";
    case Verdict::older:
      return "older";
    case Verdict::same:
      return "same";
    case Verdict::newer:
      return "newer";
    case Verdict::notMatching:
      return "notMatching";
    case Verdict::unsupportedModel:
      return "unsupportedModel";
    case Verdict::bootMode:
      return "bootMode";
    case Verdict::notJudged:
      return "notJudged";
  }
  // Reached only for a value outside the enumerators, which is then named notJudged.
  return "notJudged";
}

void DriveFacts::takeIdentity(std::string_view identity) {
  vendor = field(identity, 0, kVendorLength);
  product = field(identity, kVendorLength, kProductLength);
  // The revision is the four characters after the 24 of vendor and product.
  revision = field(identity, kVendorLength + kProductLength, kRevisionLength);
}

bool updatePending(Verdict verdict) {
  return verdict == Verdict::fits || verdict == Verdict::older || verdict == Verdict::bootMode;
}

}  // namespace romlift::update
