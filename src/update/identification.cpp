#include "update/identification.h"

#include <algorithm>
#include <span>
#include <string>

#include "drive/answers.h"
#include "drive/commands.h"
#include "package/triple.h"
#include "romlift/product.h"
#include "update/families.h"
#include "update/not_queued.h"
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
        found_{},
        form_(run.host.form()),
        transport_(run.transport),
        model_(run.package.modelName()),
        threeDigit_(inThreeDigitVersionGroup(model_)) {}

  Identification identifyDrives();

 private:
  bool prepareWindowAndPackage();
  void listDrives(int& selected);
  void findCompatibleDrives(int& selected);
  void offer(int selected);
  std::optional<NotQueued> checkDrive();
  bool identificationSourceTest();
  bool bootMarkerShown(const InquiryAnswer& answer) const;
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
  std::string_view model_;
  bool threeDigit_;
  // Information block 7 as the drive gave it last; only such a block is written back.
  std::optional<InfoBlock> block7_;
  // A drive's vendor answer differed from its standard one in all six identification bytes.
  bool altIdSeen_ = false;
  // The family character of the drive examined last; a drive whose INQUIRY fails keeps it.
  char driveFamilyChar_ = 0;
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
    transport_.currentDrive = drive;
    const std::optional<NotQueued> reason = found_.bootMode[drive] ? std::nullopt : checkDrive();
    if (reason) {
      found_.notQueued[drive] = reason;
    } else {
      found_.queue.add(drive);
      run_.driveFacts[drive].queued = true;
    }
  }
  return found_;
}

// Stage 1: the window's first content and the package values every command needs.
bool Identifier::prepareWindowAndPackage() {
  form_.setCaption(kFormCaption);
  const std::string_view version = run_.package.firmwareVersion();
  form_.setUpdateText(version);
  form_.setUpdateText(upperAscii(version));
  transport_.commandTimeout = run_.package.commandTimeout();
  reading_.values.commandTimeout = transport_.commandTimeout;
  reading_.form = run_.package.detectPackageForm();
  const auto versionBytes = run_.package.firmwareVersionBytes();
  found_.packageVersionChar0 = upperAscii(static_cast<char>(versionBytes[0]));
  found_.packageVersionChar1 = upperAscii(static_cast<char>(versionBytes[1]));
  if (!form_.content().updateText.empty()) form_.setUpdateButtonEnabled(true);

  const Family family = familyOf(model_);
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

// Pass 1: one list item per drive, and boot mode. A drive that does not answer INQUIRY gets a
// plain item and is not judged on what transferBuffer still holds from another command.
void Identifier::listDrives(int& selected) {
  for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
    transport_.currentDrive = drive;
    if (!inquiry(transport_, kInquiryLength, 0x00)) {
      form_.addDriveItem(kNoAnswerItem);
      continue;
    }
    const InquiryAnswer answer = inquiryAnswer(transport_);
    DriveFacts& facts = run_.driveFacts[drive];
    facts.answered = true;
    facts.takeIdentity(answer.identity);
    form_.addDriveItem(answer.text);
    if (bootMarkerShown(answer)) {
      found_.bootMode[drive] = true;
      selected = drive;
    }
  }
}

// Pass 2: drives that answer the vendor family.
void Identifier::findCompatibleDrives(int& selected) {
  for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
    transport_.currentDrive = drive;
    if (vendorQuery(transport_, 0) || vendorQuery(transport_, kVendorQueryLength) ||
        identificationSourceTest()) {
      selected = drive;
    }
  }
}

// Stage 5: offer the selected drive, or show that none is compatible.
void Identifier::offer(int selected) {
  if (selected < 0) {
    for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
      found_.notQueued[drive] = NotQueued::noVendorAnswer;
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
  confirm(run_.host, Message::administrator);
}

// Pass 3 for one drive: nothing when it is to be queued, else why not.
std::optional<NotQueued> Identifier::checkDrive() {
  block7_.reset();
  if (!vendorProbe(transport_) && !identificationSourceTest()) return NotQueued::noVendorAnswer;

  if (inquiry(transport_, kInquiryLength, 0x00)) {
    const InquiryAnswer answer = inquiryAnswer(transport_);
    driveFamilyChar_ = answer.familyChar;
    run_.driveFacts[transport_.currentDrive].familyChar = answer.familyChar;
    found_.driveVersionChar = answer.revision[1];
  } else if (!threeDigit_) {
    // Without a fresh answer the family character cannot be judged.
    return NotQueued::noInquiry;
  }
  if (!threeDigit_ && driveFamilyChar_ != found_.packageVersionChar0) {
    return NotQueued::otherFamily;
  }

  readDriveId();
  if (!setPackageVersionValue()) return NotQueued::noPackageEntry;
  if (threeDigit_ && reading_.form != package::kPackageFormCompressed) readDriveId();
  if (!judgePackageTriple()) return NotQueued::identificationIds;
  return std::nullopt;
}

// INQUIRY and VENDOR INQUIRY of the same drive: a drive whose vendor answer differs from the
// standard one in all six identification bytes carries its triple there.
bool Identifier::identificationSourceTest() {
  const bool standard = inquiry(transport_, kInquiryLength, 0x00);
  const package::IdTriple standardBytes = inquiryAnswer(transport_).triple;
  const bool vendor = vendorInquiry(transport_);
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

bool Identifier::bootMarkerShown(const InquiryAnswer& answer) const {
  const bool safeModel = isSafeModeMarkerModel(model_);
  const std::array<char, 4>& shown = safeModel ? answer.productTail : answer.revision;
  const std::string_view marker = safeModel ? "SAFE" : "BOOT";
  return std::equal(marker.begin(), marker.end(), shown.begin());
}

// The drive's identification values into driveId, from VENDOR INQUIRY or from block 7. The
// values are taken from the answer whether or not the command completed.
void Identifier::readDriveId() {
  package::DriveId& driveId = reading_.lookup.driveId;
  if (threeDigit_) {
    if (found_.vendorIdAvailable) {
      vendorInquiry(transport_);
      driveId = package::tripleValues(inquiryAnswer(transport_).triple);
    } else {
      readBlock7();
      driveId = package::tripleValues(infoBlock(transport_).triple());
    }
    return;
  }
  if (vendorInquiry(transport_) && found_.vendorIdAvailable) {
    driveId = package::tripleValues(inquiryAnswer(transport_).triple);
    return;
  }
  readBlock7();
  driveId = package::tripleValues(infoBlock(transport_).triple());
}

void Identifier::readBlock7() {
  block7_.reset();
  if (readInfoBlock(transport_, kInfoBlock7)) block7_ = infoBlock(transport_);
}

// packageVersionValue: from the matching entry's name in a compressed package, else from the
// package's version characters.
bool Identifier::setPackageVersionValue() {
  if (reading_.form == package::kPackageFormCompressed) {
    const auto image = run_.package.imageArea();
    // A drive without an entry is left out like any drive that does not fit; ending the run
    // here, before the window shows, would leave the user without a word.
    if (!package::findPackageEntry(image, reading_.lookup, 1) &&
        !package::findPackageEntry(image, reading_.lookup, 2)) {
      return false;
    }
    found_.packageVersionValue = package::entryRevision(image, reading_.lookup).value_or(0);
    return true;
  }
  const auto version = run_.package.firmwareVersionBytes();
  found_.packageVersionValue =
      versionNumber(threeDigit_, static_cast<char>(version[0]), static_cast<char>(version[2]),
                    static_cast<char>(version[3]));
  return true;
}

// Step 7.6: compare the package triple with the drive's, or give it to the drive's block 7.
// False when the drive is not to be queued.
bool Identifier::judgePackageTriple() {
  const auto image = run_.package.imageArea();
  const bool compressed = reading_.form == package::kPackageFormCompressed;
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
    if (rulesOf(model_).refusesLowerIdValues) {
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
    // The answer readDriveId took last, read where VENDOR INQUIRY carries the triple.
    const std::optional<package::IdTriple> replyTriple = inquiryAnswer(transport_).triple;
    if (valid(replyTriple) && valid(packageTriple)) {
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
