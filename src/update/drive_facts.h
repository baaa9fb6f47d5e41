// What the run learned of each drive: what identification read and decided, how the flash
// procedure or a check judged it, and how far its update went. Read by the run's report and by a
// check-only run's lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "package/triple.h"
#include "update/not_queued.h"

namespace romlift::update {

// How the package stands to a drive, as the flash procedure judges it before an upload.
enum class Verdict : std::uint8_t {
  fits,              // the package fits; its revision line differs, so no version is compared
  older,             // the drive runs an older version than the package's
  same,              // the drive runs the package's version
  newer,             // the drive runs a newer version than the package's
  notMatching,       // the package is not for this drive
  unsupportedModel,  // the package's model is outside every upload family
  bootMode,          // the drive waits in boot mode for firmware
  notJudged,         // the drive did not answer, or the run ended before it was judged
};

// What identification did with information block 7 of the drive.
enum class InfoBlockWrite : std::uint8_t {
  none,     // nothing to write, or no block to write back
  written,  // the drive took the package's identification values
  refused,  // the drive refused the write
  skipped,  // a check-only run left the write out
};

// The verdicts that leave the drive wanting the package.
bool updatePending(Verdict verdict);
// The verdict's name in the report and the check's lines ("older", "notMatching").
std::string_view verdictName(Verdict verdict);

struct DriveFacts {
  bool answered = false;  // INQUIRY answered in full while the drive list was filled
  bool cdDvd = false;     // its INQUIRY byte 0 names a CD/DVD device
  std::string vendor;     // INQUIRY bytes 8-15, 16-31 and 32-35, without trailing blanks
  std::string product;
  std::string revision;
  char familyChar = 0;  // byte 90 of the vendor answer, as identification read it last
  // The drive showed its boot-mode marker and otherwise identifies as a drive of the package.
  bool bootMode = false;
  bool queued = false;                 // identification put the drive in matchList
  std::optional<NotQueued> notQueued;  // why identification did not, when it did not
  // The package's version number for this drive: from the drive's own entry of a compressed
  // package, else from the package's version characters; none when they are not digits.
  std::optional<std::uint16_t> packageVersionValue;
  // The identification values of the compressed package's entry that gave that version: the
  // upload sends no other entry.
  std::optional<package::IdTriple> packageEntryId;
  InfoBlockWrite infoBlockWrite = InfoBlockWrite::none;
  std::optional<Verdict> verdict;
  bool uploadStarted = false;  // a command that changes the drive was sent for the upload
  // The drive offset (WRITE BUFFER) or address (UPLOAD BLOCK) of the block the drive refused.
  std::optional<std::uint32_t> refusedBlock;
  // When its upload started and when its update ended (the drive back, or a failure), on the
  // system's clock; the end stays empty when the run ended in the middle.
  std::optional<std::uint64_t> updateStartedMs;
  std::optional<std::uint64_t> updateEndedMs;
  bool completed = false;     // the drive came back after programming
  std::string revisionAfter;  // what it reported then

  // Vendor, product and revision from the identity text (INQUIRY bytes 8-35).
  void takeIdentity(std::string_view identity);
};

}  // namespace romlift::update
