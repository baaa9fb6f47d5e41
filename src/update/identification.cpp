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

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](char c) { return upperAscii(c); });
  return result;
}

class Identifier {
 public:
  explicit Identifier(UpdateRun& run)
      : run_(run),
        form_(run.host.form()),
        transport_(run.transport),
        facts_(packageFactsOf(run.package)),
        model_(facts_.model),
        threeDigit_(facts_.rules.threeDigitVersion) {}

  Identification identifyDrives();

 private:
  bool prepareWindowAndPackage();
  void listDrives(int& selected);
  void findCompatibleDrives(int& selected);
  void offer(int selected);
  std::optional<NotQueued> checkDrive();
  bool identificationSourceTest();
  // Whether a vendor command may go to the drive: it answered INQUIRY in full as a CD/DVD device.
  bool takesVendorCommands(std::uint8_t drive) const;
  // Notes a vendor command's result: a failure that is not the drive's ILLEGAL REQUEST says
  // nothing of what the drive is.
  bool noted(bool completed);
  void readDriveId();
  bool setPackageVersionValue();
  bool judgePackageTriple();
  void writeBlock7(const package::IdTriple& triple);
  void readBlock7();

  UpdateRun& run_;
  Identification found_;
  PackageReading& reading_ = found_.package;
  FormState& form_;
  Transport& transport_;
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
  std::array<bool, kDriveTableSize> vendorFailedInPass2_{};
};

Identification Identifier::identifyDrives() {
  if (!prepareWindowAndPackage()) return found_;

  discoverDrives(run_.host.system(), run_.aspi, run_.drives);
  if (run_.drives.driveCount == 0) {
    form_.setDriveListVisible(false);
    form_.setControlPanelVisible(false);
    endWith(run_.host, Message::noDevice);
    return found_;
  }

  int selected = -1;
  form_.selectDriveItem(-1);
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
    transport_.currentDrive = drive;
    DriveFacts& facts = run_.driveFacts[drive];
    std::optional<NotQueued> reason;
    if (!facts.answered) {
      reason = NotQueued::noInquiry;
    } else if (!takesVendorCommands(drive)) {
      reason = NotQueued::notCdDvd;
    } else if (!facts.bootMode) {
      reason = checkDrive();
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
  form_.setCaption(kFormCaption);
  const std::string_view version = run_.package.firmwareVersion();
  form_.setUpdateText(version);
  form_.setUpdateText(upperAscii(version));
  transport_.commandTimeout = run_.package.commandTimeout();
  reading_.values.commandTimeout = transport_.commandTimeout;
  reading_.form = run_.package.detectPackageForm();
  if (!form_.content().updateText.empty()) form_.setUpdateButtonEnabled(true);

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
    transport_.currentDrive = drive;
    const bool answered = inquiry(transport_, kInquiryLength, 0x00);
    const InquiryAnswer answer = inquiryAnswer(transport_);
    if (!answered || !answer.identityComplete) {
      form_.addDriveItem(kNoAnswerItem);
      continue;
    }
    DriveFacts& facts = run_.driveFacts[drive];
    facts.answered = true;
    facts.cdDvd = answer.peripheralType == kCdDvdDeviceType;
    facts.takeIdentity(answer.identity);
    form_.addDriveItem(answer.text);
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

bool Identifier::noted(bool completed) {
  if (!completed && !transport_.lastRefusedAsIllegal()) vendorCommandFailed_ = true;
  return completed;
}

// The drive to offer: the last that answers the maker's vendor commands.
void Identifier::findCompatibleDrives(int& selected) {
  for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
    if (!takesVendorCommands(drive)) continue;
    transport_.currentDrive = drive;
    vendorCommandFailed_ = false;
    if (noted(vendorQuery(transport_, 0)) || noted(vendorQuery(transport_, kVendorQueryLength)) ||
        identificationSourceTest()) {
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
    transport_.currentDrive = 0;
    form_.selectDriveItem(0);
    form_.setControlPanelVisible(false);
    form_.setPanelText(kNoCompatibleText);
    return;
  }
  form_.selectDriveItem(selected);
  transport_.currentDrive = static_cast<std::uint8_t>(selected);
  form_.setControlPanelVisible(true);
  // The reminder is for an update; a check changes nothing and asks nothing.
  if (!run_.checkOnly) confirm(run_.host, Message::administrator);
}

// Whether one drive is queued: nothing when it is, else why not.
std::optional<NotQueued> Identifier::checkDrive() {
  block7_.reset();
  vendorReplyTriple_.reset();
  vendorCommandFailed_ = false;
  if (!noted(vendorProbe(transport_)) && !identificationSourceTest()) {
    return vendorCommandFailed_ ? NotQueued::vendorCommandFailed : NotQueued::noVendorAnswer;
  }

  DriveFacts& facts = run_.driveFacts[transport_.currentDrive];
  if (inquiry(transport_, kInquiryLength, 0x00)) {
    facts.familyChar = inquiryAnswer(transport_).familyChar;
  } else if (!threeDigit_) {
    // Without a fresh answer the family character cannot be judged.
    return NotQueued::noInquiry;
  }
  if (!threeDigit_ && facts.familyChar != facts_.versionChar0) return NotQueued::otherFamily;

  readDriveId();
  if (!setPackageVersionValue()) return NotQueued::noPackageEntry;
  if (threeDigit_ && reading_.form != package::PackageForm::compressed) readDriveId();
  if (!judgePackageTriple()) return NotQueued::identificationIds;
  return std::nullopt;
}

// INQUIRY and VENDOR INQUIRY of the same drive: a drive whose vendor answer differs from the
// standard one in all six identification bytes carries its triple there.
bool Identifier::identificationSourceTest() {
  const bool standard = noted(inquiry(transport_, kInquiryLength, 0x00));
  const package::IdTriple standardBytes = inquiryAnswer(transport_).triple;
  const bool vendor = noted(vendorInquiry(transport_));
  if (!standard || !vendor) return false;

  const package::IdTriple vendorBytes = inquiryAnswer(transport_).triple;
  const bool allDiffer = std::equal(standardBytes.begin(), standardBytes.end(), vendorBytes.begin(),
                                    [](std::uint8_t a, std::uint8_t b) { return a != b; });
  if (allDiffer) altIdSeen_ = true;
  if (altIdSeen_ && package::isValidTriple(vendorBytes)) {
    found_.vendorIdAvailable = true;
    return true;
  }
  return false;
}

// The drive's identification values into driveId, from VENDOR INQUIRY or from block 7. The
// values are taken from the answer whether or not the command completed: a failed command
// leaves zeros, never another command's bytes.
void Identifier::readDriveId() {
  package::DriveId& driveId = reading_.lookup.driveId;
  if (threeDigit_) {
    if (found_.vendorIdAvailable) {
      if (vendorInquiry(transport_)) vendorReplyTriple_ = inquiryAnswer(transport_).triple;
      driveId = package::tripleValues(inquiryAnswer(transport_).triple);
    } else {
      readBlock7();
      driveId = package::tripleValues(infoBlock(transport_).triple());
    }
    return;
  }
  if (vendorInquiry(transport_)) vendorReplyTriple_ = inquiryAnswer(transport_).triple;
  if (vendorReplyTriple_ && found_.vendorIdAvailable) {
    driveId = package::tripleValues(*vendorReplyTriple_);
    return;
  }
  readBlock7();
  driveId = package::tripleValues(infoBlock(transport_).triple());
}

void Identifier::readBlock7() {
  block7_.reset();
  if (readInfoBlock(transport_, kInfoBlock7)) block7_ = infoBlock(transport_);
}

// The package's version number for the drive: from the matching entry's name in a compressed
// package, else from the package's version characters.
bool Identifier::setPackageVersionValue() {
  if (reading_.form == package::PackageForm::compressed) {
    const auto image = run_.package.imageArea();
    // A drive without an entry is left out like any drive that does not fit; ending the run
    // here, before the window shows, would leave the user without a word.
    if (!package::findPackageEntry(image, reading_.lookup, 1) &&
        !package::findPackageEntry(image, reading_.lookup, 2)) {
      return false;
    }
    run_.driveFacts[transport_.currentDrive].packageVersionValue =
        package::entryRevision(image, reading_.lookup).value_or(0);
    return true;
  }
  const auto version = run_.package.firmwareVersionBytes();
  run_.driveFacts[transport_.currentDrive].packageVersionValue =
      package::versionNumber(threeDigit_, static_cast<char>(version[0]),
                             static_cast<char>(version[2]), static_cast<char>(version[3]));
  return true;
}

// Compares the package triple with the drive's, or gives it to the drive's block 7. False when
// the drive is not to be queued.
bool Identifier::judgePackageTriple() {
  const auto image = run_.package.imageArea();
  const bool compressed = reading_.form == package::PackageForm::compressed;
  const std::optional<package::IdTriple> packageTriple =
      compressed ? package::entryId(image, reading_.lookup)
                 : run_.package.idBlock(reading_.values.idBlockOffset);
  const auto valid = [](const std::optional<package::IdTriple>& triple) {
    return triple && package::isValidTriple(*triple);
  };

  if (!found_.vendorIdAvailable) {
    if (valid(packageTriple)) writeBlock7(*packageTriple);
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
void Identifier::writeBlock7(const package::IdTriple& triple) {
  if (threeDigit_) readBlock7();
  if (!block7_) return;
  InfoBlockWrite& done = run_.driveFacts[transport_.currentDrive].infoBlockWrite;
  if (run_.checkOnly) {
    done = InfoBlockWrite::skipped;
    return;
  }
  block7_->setTriple(triple);
  done = writeInfoBlock(transport_, *block7_, kInfoBlock7) ? InfoBlockWrite::written
                                                           : InfoBlockWrite::refused;
}

}  // namespace

Identification identifyDrives(UpdateRun& run) {
  return Identifier(run).identifyDrives();
}

}  // namespace romlift::update
