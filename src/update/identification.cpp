#include "update/identification.h"

#include <algorithm>
#include <span>
#include <string>

#include "drive/commands.h"
#include "package/triple.h"
#include "update/families.h"
#include "update/upload_check.h"

namespace romlift::update {

namespace {

constexpr std::string_view kFormCaption = " Romlift3M v8.61-Q";
constexpr std::string_view kNoCompatibleText = "No compatible device is detected!";

constexpr std::uint16_t kInfoBlock7 = 7;
constexpr std::uint32_t kVendorQueryLength = 80;

// Where the answers are read in transferBuffer.
constexpr std::size_t kInquiryTextStart = 8;
constexpr std::size_t kSafeMarker = 20;    // "SAFE", product identification characters 5-8
constexpr std::size_t kRevision = 32;      // product revision level; "BOOT" in boot mode
constexpr std::size_t kVendorTriple = 36;  // VENDOR INQUIRY identification triple
constexpr std::size_t kFamilyChar = 90;
constexpr std::size_t kBlockTriple = 122;  // identification triple in information block 7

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
        window_(run.host.window()),
        transport_(run.transport),
        buffer_(run.transport.transferBuffer),
        model_(run.package.modelName()),
        threeDigit_(inThreeDigitVersionGroup(model_)) {}

  void identifyDrives();

 private:
  bool prepareWindowAndPackage();
  void listDrives(int& selected);
  void findCompatibleDrives(int& selected);
  void offer(int selected);
  bool checkDrive();
  bool identificationSourceTest();
  bool bootMarkerShown() const;
  void readDriveId();
  package::DriveId tripleValuesAt(std::size_t offset) const;
  bool setPackageVersionValue();
  bool judgePackageTriple();
  void writeBlock7(const package::IdTriple& triple);
  bool readBlock7();
  std::string inquiryText() const;

  UpdateRun& run_;
  Window& window_;
  Transport& transport_;
  std::array<std::uint8_t, kTransferBufferSize>& buffer_;
  std::string_view model_;
  bool threeDigit_;
  bool ended_ = false;
  // Information block 7 as last read is in transferBuffer; only then may it be written back.
  bool block7InBuffer_ = false;
};

void Identifier::identifyDrives() {
  if (!prepareWindowAndPackage()) return;

  discoverDrives(run_.host.system(), run_.aspi, run_.drives);
  if (run_.drives.driveCount == 0) {
    window_.setDriveListVisible(false);
    window_.setControlPanelVisible(false);
    endWith(run_.host, Message::noDevice);
    return;
  }

  int selected = -1;
  window_.selectDriveItem(-1);
  listDrives(selected);
  findCompatibleDrives(selected);
  offer(selected);
  if (selected < 0 || run_.host.runEnded()) return;

  run_.values = package::readProcessValues(run_.package);
  for (std::uint8_t drive = 0; drive < run_.drives.driveCount; ++drive) {
    transport_.currentDrive = drive;
    if (run_.bootMode || checkDrive()) {
      run_.matchList[run_.matchCount++] = drive;
    }
    if (ended_) return;
  }
}

// Stage 1: the window's first content and the package values every command needs.
bool Identifier::prepareWindowAndPackage() {
  window_.setCaption(kFormCaption);
  const std::string_view version = run_.package.firmwareVersion();
  window_.setUpdateText(version);
  window_.setUpdateText(upperAscii(version));
  transport_.commandTimeout = run_.package.commandTimeout();
  run_.values.commandTimeout = transport_.commandTimeout;
  run_.packageForm = run_.package.detectPackageForm();
  const auto versionBytes = run_.package.firmwareVersionBytes();
  run_.packageVersionChar0 = upperAscii(static_cast<char>(versionBytes[0]));
  run_.packageVersionChar1 = upperAscii(static_cast<char>(versionBytes[1]));
  if (!window_.updateText().empty()) window_.setUpdateButtonEnabled(true);

  if (const auto fault = uploadFault(familyOf(model_), package::readProcessValues(run_.package))) {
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
      window_.addDriveItem(kNoAnswerItem);
      continue;
    }
    window_.addDriveItem(inquiryText());
    if (bootMarkerShown()) {
      run_.bootMode = true;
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
    transport_.currentDrive = 0;
    window_.selectDriveItem(0);
    window_.setControlPanelVisible(false);
    window_.setPanelText(kNoCompatibleText);
    return;
  }
  window_.selectDriveItem(selected);
  transport_.currentDrive = static_cast<std::uint8_t>(selected);
  window_.setControlPanelVisible(true);
  confirm(run_.host, Message::administrator);
}

// Pass 3 for one drive: true when it is to be queued.
bool Identifier::checkDrive() {
  block7InBuffer_ = false;
  if (!vendorProbe(transport_) && !identificationSourceTest()) return false;

  if (inquiry(transport_, kInquiryLength, 0x00)) {
    run_.driveFamilyChar = static_cast<char>(buffer_[kFamilyChar]);
    run_.driveVersionChar = static_cast<char>(buffer_[kRevision + 1]);
  } else if (!threeDigit_) {
    // Without a fresh answer the family character cannot be judged.
    return false;
  }
  if (!threeDigit_ && run_.driveFamilyChar != run_.packageVersionChar0) return false;

  readDriveId();
  if (!setPackageVersionValue()) return false;
  if (threeDigit_ && run_.packageForm != package::kPackageFormCompressed) readDriveId();
  return judgePackageTriple();
}

// INQUIRY and VENDOR INQUIRY of the same drive: a drive whose vendor answer differs from the
// standard one in all six identification bytes carries its triple there.
bool Identifier::identificationSourceTest() {
  const bool standard = inquiry(transport_, kInquiryLength, 0x00);
  std::array<std::uint8_t, package::kTripleSize> standardBytes{};
  std::copy_n(buffer_.begin() + kVendorTriple, standardBytes.size(), standardBytes.begin());
  const bool vendor = vendorInquiry(transport_);
  if (!standard || !vendor) return false;

  const auto vendorBytes = std::span(buffer_).subspan<kVendorTriple, package::kTripleSize>();
  const bool allDiffer = std::equal(standardBytes.begin(), standardBytes.end(), vendorBytes.begin(),
                                    [](std::uint8_t a, std::uint8_t b) { return a != b; });
  if (allDiffer) run_.altIdSeen = true;
  if (run_.altIdSeen && package::isValidTriple(vendorBytes)) {
    run_.vendorIdAvailable = true;
    return true;
  }
  return false;
}

bool Identifier::bootMarkerShown() const {
  const bool safeModel = isSafeModeMarkerModel(model_);
  const std::size_t at = safeModel ? kSafeMarker : kRevision;
  const std::string_view marker = safeModel ? "SAFE" : "BOOT";
  return std::equal(marker.begin(), marker.end(), buffer_.begin() + static_cast<long>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

package::DriveId Identifier::tripleValuesAt(std::size_t offset) const {
  return {buffer_[offset], buffer_[offset + 2], buffer_[offset + 4]};
}

// The drive's identification values into driveId, from VENDOR INQUIRY or from block 7.
void Identifier::readDriveId() {
  package::DriveId& driveId = run_.lookup.driveId;
  if (threeDigit_) {
    if (run_.vendorIdAvailable) {
      vendorInquiry(transport_);
      driveId = tripleValuesAt(kVendorTriple);
    } else {
      readBlock7();
      driveId = tripleValuesAt(kBlockTriple);
    }
    return;
  }
  if (vendorInquiry(transport_) && run_.vendorIdAvailable) {
    driveId = tripleValuesAt(kVendorTriple);
    return;
  }
  readBlock7();
  driveId = tripleValuesAt(kBlockTriple);
}

bool Identifier::readBlock7() {
  block7InBuffer_ = readInfoBlock(transport_, kInfoBlock7);
  return block7InBuffer_;
}

// packageVersionValue: from the matching entry's name in a compressed package, else from the
// package's version characters.
bool Identifier::setPackageVersionValue() {
  if (run_.packageForm == package::kPackageFormCompressed) {
    const auto image = run_.package.imageArea();
    if (!package::findPackageEntry(image, run_.lookup, 1) &&
        !package::findPackageEntry(image, run_.lookup, 2)) {
      run_.host.endRun();
      ended_ = true;
      return false;
    }
    run_.packageVersionValue = package::entryRevision(image, run_.lookup).value_or(0);
    return true;
  }
  const auto version = run_.package.firmwareVersionBytes();
  run_.packageVersionValue =
      versionNumber(threeDigit_, static_cast<char>(version[0]), static_cast<char>(version[2]),
                    static_cast<char>(version[3]));
  return true;
}

// Step 7.6: compare the package triple with the drive's, or give it to the drive's block 7.
// False when the drive is not to be queued.
bool Identifier::judgePackageTriple() {
  const auto image = run_.package.imageArea();
  const bool compressed = run_.packageForm == package::kPackageFormCompressed;
  const std::optional<package::IdTriple> packageTriple =
      compressed ? package::entryId(image, run_.lookup)
                 : run_.package.idBlock(run_.values.idBlockOffset);
  const auto valid = [](const std::optional<package::IdTriple>& triple) {
    return triple && package::isValidTriple(*triple);
  };

  if (!run_.vendorIdAvailable) {
    if (valid(packageTriple)) writeBlock7(*packageTriple);
    return true;
  }

  if (!compressed) {
    if (rulesOf(model_).refusesLowerIdValues) {
      // The package must not carry lower identification values than the drive.
      if (!packageTriple) return false;
      const package::DriveId values = package::tripleValues(*packageTriple);
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < run_.lookup.driveId[i]) return false;
      }
    }
    if (valid(packageTriple)) run_.packageIdValid = true;
    return true;
  }

  const std::optional<package::IdTriple> firstEntryId =
      package::tripleAt(image, package::entry::id);
  if (!threeDigit_) {
    const std::optional<package::IdTriple> replyTriple = package::tripleAt(buffer_, kVendorTriple);
    if (valid(replyTriple) && valid(packageTriple)) {
      return package::tripleValues(*packageTriple) == run_.lookup.driveId;
    }
  }
  if (valid(firstEntryId)) run_.packageIdValid = true;
  return true;
}

// Gives the package triple to the drive: block 7 with its bytes 122-127 replaced. A block
// that could not be read is not written back, so the drive never receives stale bytes.
void Identifier::writeBlock7(const package::IdTriple& triple) {
  if (threeDigit_) readBlock7();
  if (!block7InBuffer_) return;
  std::copy(triple.begin(), triple.end(), buffer_.begin() + kBlockTriple);
  writeInfoBlock(transport_, kInfoBlockLength, kInfoBlock7);
}

// The drive's list text: INQUIRY byte 8 up to the first zero byte, at most up to byte 95.
std::string Identifier::inquiryText() const {
  const auto begin = buffer_.begin() + kInquiryTextStart;
  const auto end = buffer_.begin() + kInquiryLength;
  return std::string(begin, std::find(begin, end, std::uint8_t{0}));
}

}  // namespace

void identifyDrives(UpdateRun& run) {
  Identifier(run).identifyDrives();
}

}  // namespace romlift::update
