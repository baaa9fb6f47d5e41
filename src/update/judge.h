// The one judge of a drive: from the drive's own answers and the package's facts to a verdict.
// Identification, the flash procedure and a check-only run all ask it, so they cannot disagree,
// and no value of one drive ever stands in for another's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "drive/answers.h"
#include "package/model_table.h"
#include "package/package.h"
#include "update/drive_facts.h"

namespace romlift::update {

// What the judge holds every drive against: the package's model, its rules and its version
// characters 0 and 1 (upper case).
struct PackageFacts {
  std::string_view model;
  package::ModelRules rules;
  char versionChar0 = 0;
  char versionChar1 = 0;
};
PackageFacts packageFactsOf(const package::Package& package);

// A drive's revision as the version test compares it: its second character, and its version
// number as a whole number (see package::versionNumber).
struct Revision {
  char versionChar = 0;
  std::uint16_t number = 0;
};

// The revision in an INQUIRY answer; none when the answer is short, or its revision has no
// digits where the version number takes them (the zeros of an answer that carried no data,
// "BOOT"), so nothing could be compared.
std::optional<Revision> revisionOf(const InquiryAnswer& answer, bool threeDigit);

// The answer names the drive identification listed: the same vendor and product.
bool sameDrive(const DriveFacts& facts, const InquiryAnswer& answer);

// The drive's vendor identification is the maker's: only such a drive is sent a command that
// changes it. Trailing blanks and zero bytes aside, it is compared byte for byte.
bool makersDrive(const InquiryAnswer& answer);

// Boot mode counts only for a CD/DVD drive of the maker that shows the marker and whose product
// identification, read without case, blanks, dashes and zero bytes, names the package's model or
// no model at all (no digit in it). A product naming another model, in whatever spelling
// ("dvdrw jjx-575"), is another drive, whose boot loader the package's firmware may brick.
bool bootModeCounts(const InquiryAnswer& answer, const PackageFacts& package);

// The verdict on one drive from what identification found of it (`facts`) and the INQUIRY it
// answered just now, right before it would be sent anything that changes it (`reread`: none
// when the command failed). Only a complete answer of the same drive is judged: a failed, short
// or different answer (another vendor, product, a boot mode gone) is notJudged, and so is a
// drive that did not answer earlier, a vendor command that failed without saying the drive does
// not know it, or a version that is not digits where digits belong. Such a drive gets nothing.
Verdict judge(const DriveFacts& facts, const std::optional<InquiryAnswer>& reread,
              const PackageFacts& package);

}  // namespace romlift::update
