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
// number (see package::versionNumber).
struct Revision {
  char versionChar = 0;
  std::uint8_t number = 0;
};

// The revision in an INQUIRY answer; none when the answer is short or its revision is not
// printable text (the zeros of an answer that carried no data), so nothing could be compared.
std::optional<Revision> revisionOf(const InquiryAnswer& answer, bool threeDigit);

// Boot mode counts only for a CD/DVD drive that shows the marker and otherwise identifies as a
// drive the package is for: its vendor identification is the maker's (kMakerVendor, compared
// byte for byte), and where its product identification names a model of the model table, that
// model is the package's. Another maker's drive whose revision reads "BOOT" is no drive of ours.
bool bootModeCounts(const InquiryAnswer& answer, const PackageFacts& package);

// The verdict on one drive from what identification found of it (`facts`) and the revision it
// gave when it was read again just now (none: it did not give one). notJudged when the drive
// did not answer, a vendor command failed without saying the drive does not know it, or its
// revision could not be read again: such a drive gets nothing.
Verdict judge(const DriveFacts& facts, const std::optional<Revision>& revision,
              const PackageFacts& package);

}  // namespace romlift::update
