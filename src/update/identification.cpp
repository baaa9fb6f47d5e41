#include "update/identification.h"

#include <algorithm>
#include <span>
#include <string>

#include "drive/answers.h"
#include "drive/commands.h"
#include "package/model_table.h"
#include "package/triple.h"
#include "romlift/product.h"
#include "update/judge.h"
#include "update/not_queued.h"
#include "update/stop.h"
#include "update/upload_check.h"

namespace romlift::update {

namespace {

constexpr std::string_view kFormCaption = ROMLIFT_FORM_CAPTION;
constexpr std::string_view kNoCompatibleText = "No compatible device is detected!";

constexpr std::uint16_t kInfoBlock7 = 7;
constexpr std::uint32_t kVendorQueryLength = 80;

class Identifier {
 public:
  explicit Identifier(UpdateRun& run)
      : run_(run),
        reporter_(run.reporter),
        facts_(packageFactsOf(run.package)),
        model_(facts_.model),
        threeDigit_(facts_.rules.threeDigitVersion) {}

  Identification identifyDrives();

 private:
  bool prepareWindowAndPackage();
  void listDrives(int& selected);
  void findCompatibleDrives(int& selected);
  void offer(int selected);
  std::optional<NotQueued> checkDrive(DriveLink& link, std::uint8_t drive);
  bool identificationSourceTest(DriveLink& link);
  // Whether a vendor command may go to the drive: it answered INQUIRY in full as a CD/DVD device.
  bool takesVendorCommands(std::uint8_t drive) const;
  // Notes a vendor command's result: a failure that is not the drive's ILLEGAL REQUEST says
  // nothing of what the drive is.
  bool noted(const Outcome& outcome);
  void readDriveId(DriveLink& link);
  bool setPackageVersionValue(std::uint8_t drive);
  bool judgePackageTriple(DriveLink& link, std::uint8_t drive);
  void writeBlock7(DriveLink& link, std::uint8_t drive, const package::IdTriple& triple);
  void readBlock7(DriveLink& link);
  // INQUIRY (control 00h) or VENDOR INQUIRY (C0h), its answer kept as the drive's last.
  Reply<InquiryAnswer> ask(DriveLink& link, std::uint8_t control);
  // Whether the drive examined now may be sent a command that changes it: its last INQUIRY
  // answer was complete, the same drive as listed, of the maker.
  bool lastAnswerAllowsChange(std::uint8_t drive) const;

  UpdateRun& run_;
  Identification found_;
  PackageReading& reading_ = found_.package;
  Reporter& reporter_;
  const PackageFacts facts_;
  std::string_view model_;
  bool threeDigit_;
  // Information block 7 as the drive gave it last; only such a block is written back.
  std::optional<InfoBlock> block7_;
  // A drive's vendor answer differed from its standard one in all six identification bytes.
  bool altIdSeen_ = false;
  // The triple of the drive's VENDOR INQUIRY as readDriveId took it; none when it did not answer.
  std::optional<package::IdTriple> vendorReplyTriple_;
  // A vendor command of the drive examined now failed without an ILLEGAL REQUEST.
  bool vendorCommandFailed_ = false;
  // The last INQUIRY answer of the drive examined now; none when that command failed.
  std::optional<InquiryAnswer> lastAnswer_;
  std::array<bool, kDriveTableSize> vendorFailedInPass2_{};
};

Identification Identifier::identifyDrives() {
  if (!prepareWindowAndPackage()) return found_;

  run_.route.discover(run_.drives);
  if (run_.drives.driveCount == 0) {
    reporter_.noDriveFound();
    endWith(run_.host, Message::noDevice);
    return found_;
  }

  int selected = -1;
  reporter_.driveListStarted();
  listDrives(selected);
  findCompatibleDrives(selected);
  offer(selected);
  if (selected < 0 || run_.host.runEnded()) return found_;

  reading_.values = package::readProcessValues(run_.package);
  for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
    // Judging a drive may write its information block 7: a stop request is honoured before
    // the next drive.
    if (run_.host.system().stopRequested()) {
      endWith(run_.host, Message::stopRequested);
      return found_;
    }
    DriveLink link = run_.link(drive);
    DriveFacts& facts = run_.driveFacts[drive];
    std::optional<NotQueued> reason;
    if (!facts.answered) {
      reason = NotQueued::noInquiry;
    } else if (!takesVendorCommands(drive)) {
      reason = NotQueued::notCdDvd;
    } else if (!facts.bootMode) {
      reason = checkDrive(link, drive);
    }
    facts.notQueued = reason;
    if (!reason) {
      found_.queue.add(drive);
      facts.queued = true;
    }
  }
  return found_;
}

// The window's first content and the package values every command needs.
bool Identifier::prepareWindowAndPackage() {
  reporter_.packageShown(kFormCaption, run_.package.firmwareVersion());
  run_.commandTimeout = std::chrono::seconds(run_.package.commandTimeout());
  reading_.values.commandTimeout = run_.package.commandTimeout();
  reading_.form = run_.package.detectPackageForm();

  const package::Family family = package::familyOf(model_);
  std::optional<Message> fault = uploadFault(family, package::readProcessValues(run_.package));
  if (!fault) fault = imageAreaFault(family, reading_.form, run_.package.imageArea());
  if (fault) {
    // The window has not shown yet: the run ends without giving back a close box.
    run_.host.show(*fault);
    run_.host.endRun();
    return false;
  }
  return true;
}

// The drive list: one item per drive, and boot mode. A drive that does not answer INQUIRY, or
// answers it short, gets a plain item and is not judged.
void Identifier::listDrives(int& selected) {
  for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
    DriveLink link = run_.link(drive);
    const std::optional<InquiryAnswer> reply = inquiry(link, kInquiryLength, 0x00).answer;
    if (!reply || !reply->identityComplete) {
      reporter_.driveListed(kNoAnswerItem);
      continue;
    }
    const InquiryAnswer& answer = *reply;
    DriveFacts& facts = run_.driveFacts[drive];
    facts.answered = true;
    facts.cdDvd = answer.peripheralType == kCdDvdDeviceType;
    facts.takeIdentity(answer.identity);
    reporter_.driveListed(answer.text);
    if (bootModeCounts(answer, facts_)) {
      facts.bootMode = true;
      selected = drive;
    }
  }
}

bool Identifier::takesVendorCommands(std::uint8_t drive) const {
  const DriveFacts& facts = run_.driveFacts[drive];
  return facts.answered && facts.cdDvd;
}

bool Identifier::noted(const Outcome& outcome) {
  if (!outcome.good && !outcome.illegalRequest()) vendorCommandFailed_ = true;
  return outcome.good;
}

// The drive to offer: the last that answers the maker's vendor commands.
void Identifier::findCompatibleDrives(int& selected) {
  for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
    if (!takesVendorCommands(drive)) continue;
    DriveLink link = run_.link(drive);
    vendorCommandFailed_ = false;
    if (noted(vendorQuery(link, 0)) || noted(vendorQuery(link, kVendorQueryLength)) ||
        identificationSourceTest(link)) {
      selected = drive;
    } else {
      vendorFailedInPass2_[drive] = vendorCommandFailed_;
    }
  }
}

// Offers the selected drive, or show that none is compatible.
void Identifier::offer(int selected) {
  if (selected < 0) {
    for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
      const DriveFacts& facts = run_.driveFacts[drive];
      run_.driveFacts[drive].notQueued = !facts.answered ? NotQueued::noInquiry
                                         : !facts.cdDvd  ? NotQueued::notCdDvd
                                         : vendorFailedInPass2_[drive]
                                             ? NotQueued::vendorCommandFailed
                                             : NotQueued::noVendorAnswer;
    }
    reporter_.noneCompatible(kNoCompatibleText);
    return;
  }
  reporter_.driveOffered(static_cast<std::uint8_t>(selected));
  // The reminder is for an update; a check changes nothing and asks nothing.
  if (!run_.checkOnly) confirm(run_.host, Message::administrator);
}

// Whether one drive is queued: nothing when it is, else why not.
std::optional<NotQueued> Identifier::checkDrive(DriveLink& link, std::uint8_t drive) {
  block7_.reset();
  lastAnswer_.reset();
  vendorReplyTriple_.reset();
  vendorCommandFailed_ = false;
  if (!noted(vendorProbe(link)) && !identificationSourceTest(link)) {
    return vendorCommandFailed_ ? NotQueued::vendorCommandFailed : NotQueued::noVendorAnswer;
  }

  DriveFacts& facts = run_.driveFacts[drive];
  const std::optional<InquiryAnswer> answer = ask(link, 0x00).answer;
  if (answer) facts.familyChar = answer->familyChar.value_or('\0');
  // Without a fresh answer that reaches it, the family character cannot be judged.
  if (!threeDigit_ && !(answer && answer->familyChar)) return NotQueued::noInquiry;
  if (!threeDigit_ && facts.familyChar != facts_.versionChar0) return NotQueued::otherFamily;

  readDriveId(link);
  if (!setPackageVersionValue(drive)) return NotQueued::noPackageEntry;
  if (threeDigit_ && reading_.form != package::PackageForm::compressed) readDriveId(link);
  if (!judgePackageTriple(link, drive)) return NotQueued::identificationIds;
  return std::nullopt;
}

// INQUIRY and VENDOR INQUIRY of the same drive: a drive whose vendor answer differs from the
// standard one in all six identification bytes carries its triple there.
bool Identifier::identificationSourceTest(DriveLink& link) {
  const Reply<InquiryAnswer> standard = ask(link, 0x00);
  noted(standard.outcome);
  const Reply<InquiryAnswer> vendor = ask(link, kVendorInquiryControl);
  noted(vendor.outcome);
  if (!standard.answer || !vendor.answer || !standard.answer->triple || !vendor.answer->triple) {
    return false;
  }

  const package::IdTriple& standardBytes = *standard.answer->triple;
  const package::IdTriple& vendorBytes = *vendor.answer->triple;
  const bool allDiffer = std::equal(standardBytes.begin(), standardBytes.end(), vendorBytes.begin(),
                                    [](std::uint8_t a, std::uint8_t b) { return a != b; });
  if (allDiffer) altIdSeen_ = true;
  if (altIdSeen_ && package::isValidTriple(vendorBytes)) {
    found_.vendorIdAvailable = true;
    return true;
  }
  return false;
}

// The drive's identification values into driveId, from VENDOR INQUIRY or from block 7. A
// command that failed gives zeros, never another command's bytes.
void Identifier::readDriveId(DriveLink& link) {
  package::DriveId& driveId = reading_.lookup.driveId;
  const auto block7Triple = [this] { return block7_ ? block7_->triple() : package::IdTriple{}; };
  if (threeDigit_) {
    if (found_.vendorIdAvailable) {
      const Reply<InquiryAnswer> vendor = ask(link, kVendorInquiryControl);
      const std::optional<package::IdTriple> triple =
          vendor.answer ? vendor.answer->triple : std::nullopt;
      if (triple) vendorReplyTriple_ = triple;
      driveId = package::tripleValues(triple.value_or(package::IdTriple{}));
    } else {
      readBlock7(link);
      driveId = package::tripleValues(block7Triple());
    }
    return;
  }
  if (const Reply<InquiryAnswer> vendor = ask(link, kVendorInquiryControl);
      vendor.answer && vendor.answer->triple) {
    vendorReplyTriple_ = vendor.answer->triple;
  }
  if (vendorReplyTriple_ && found_.vendorIdAvailable) {
    driveId = package::tripleValues(*vendorReplyTriple_);
    return;
  }
  readBlock7(link);
  driveId = package::tripleValues(block7Triple());
}

void Identifier::readBlock7(DriveLink& link) {
  block7_ = readInfoBlock(link, kInfoBlock7).answer;
}

Reply<InquiryAnswer> Identifier::ask(DriveLink& link, std::uint8_t control) {
  Reply<InquiryAnswer> reply = inquiry(link, kInquiryLength, control);
  lastAnswer_ = reply.answer;
  return reply;
}

bool Identifier::lastAnswerAllowsChange(std::uint8_t drive) const {
  return lastAnswer_ && makersDrive(*lastAnswer_) &&
         sameDrive(run_.driveFacts[drive], *lastAnswer_);
}

// The package's version number for the drive: from the matching entry's name in a compressed
// package, else from the package's version characters.
bool Identifier::setPackageVersionValue(std::uint8_t drive) {
  if (reading_.form == package::PackageForm::compressed) {
    const auto image = run_.package.imageArea();
    // A drive without an entry is left out like any drive that does not fit; ending the run
    // here, before the window shows, would leave the user without a word.
    if (!package::findPackageEntry(image, reading_.lookup, 1) &&
        !package::findPackageEntry(image, reading_.lookup, 2)) {
      return false;
    }
    run_.driveFacts[drive].packageVersionValue = package::entryRevision(image, reading_.lookup);
    run_.driveFacts[drive].packageEntryId = package::entryId(image, reading_.lookup);
    return true;
  }
  const auto version = run_.package.firmwareVersionBytes();
  run_.driveFacts[drive].packageVersionValue =
      package::versionNumber(threeDigit_, static_cast<char>(version[0]),
                             static_cast<char>(version[2]), static_cast<char>(version[3]));
  return true;
}

// Compares the package triple with the drive's, or gives it to the drive's block 7. False when
// the drive is not to be queued.
bool Identifier::judgePackageTriple(DriveLink& link, std::uint8_t drive) {
  const auto image = run_.package.imageArea();
  const bool compressed = reading_.form == package::PackageForm::compressed;
  const std::optional<package::IdTriple> packageTriple =
      compressed ? package::entryId(image, reading_.lookup)
                 : run_.package.idBlock(reading_.values.idBlockOffset);
  const auto valid = [](const std::optional<package::IdTriple>& triple) {
    return triple && package::isValidTriple(*triple);
  };

  if (!found_.vendorIdAvailable) {
    if (valid(packageTriple)) writeBlock7(link, drive, *packageTriple);
    return true;
  }

  if (!compressed) {
    if (package::rulesOf(model_).refusesLowerIdValues) {
      // The package must not carry lower identification values than the drive.
      if (!packageTriple) return false;
      const package::DriveId values = package::tripleValues(*packageTriple);
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < reading_.lookup.driveId[i]) return false;
      }
    }
    if (valid(packageTriple)) reading_.idValid = true;
    return true;
  }

  const std::optional<package::IdTriple> firstEntryId =
      package::tripleAt(image, package::entry::id);
  if (!threeDigit_) {
    // The drive's own VENDOR INQUIRY answer as readDriveId took it, never another command's.
    if (valid(vendorReplyTriple_) && valid(packageTriple)) {
      return package::tripleValues(*packageTriple) == reading_.lookup.driveId;
    }
  }
  if (valid(firstEntryId)) reading_.idValid = true;
  return true;
}

// Gives the package triple to the drive: block 7 with its bytes 122-127 replaced. A block
// that could not be read is not written back, so the drive never receives stale bytes.
void Identifier::writeBlock7(DriveLink& link, std::uint8_t drive, const package::IdTriple& triple) {
  if (threeDigit_) readBlock7(link);
  if (!block7_) return;
  InfoBlockWrite& done = run_.driveFacts[drive].infoBlockWrite;
  if (run_.checkOnly) {
    done = InfoBlockWrite::skipped;
    return;
  }
  // Only the maker's drive, as it answered just now, gets the write; and a stop request that
  // came in while it was examined is honoured before it.
  if (!lastAnswerAllowsChange(drive) || run_.host.system().stopRequested()) return;
  block7_->setTriple(triple);
  done = writeInfoBlock(link, *block7_, kInfoBlock7).good ? InfoBlockWrite::written
                                                          : InfoBlockWrite::refused;
}

}  // namespace

Identification identifyDrives(UpdateRun& run) {
  return Identifier(run).identifyDrives();
}

}  // namespace romlift::update
