#include "update/vendor_upload.h"

#include <algorithm>
#include <optional>

#include "drive/answers.h"
#include "drive/commands.h"
#include "package/copy_bytes.h"
#include "package/image_check.h"
#include "package/triple.h"
#include "update/stop.h"
#include "update/upload_check.h"

namespace romlift::update {

namespace {

constexpr std::uint16_t kInfoBlock7 = 7;
constexpr std::uint8_t kInquiryControl = 0x00;
constexpr std::int32_t kVerifyWaitMs = 3000;

// The drive's identification values from its information block 7. A drive that does not give
// the block cannot be told apart from another, so no entry is chosen for it.
bool readDriveIdFromBlock7(UpdateRun& run, package::EntryLookup& lookup) {
  if (!readInfoBlock(run.transport, kInfoBlock7)) return false;
  lookup.driveId = package::tripleValues(infoBlock(run.transport).triple());
  return true;
}

}  // namespace

Step refuseUnfitUpload(UpdateRun& run, const package::ProcessValues& values,
                       package::Family family) {
  const std::optional<Message> fault = uploadFault(family, values);
  if (!fault) return Step::done;
  return endWith(run.host, *fault);
}

std::optional<std::span<const std::uint8_t>> prepareSourceImage(UpdateRun& run,
                                                                PackageReading& reading) {
  const std::span<const std::uint8_t> imageArea = run.package.imageArea();
  if (reading.form != package::PackageForm::compressed) return imageArea;

  package::EntryLookup& lookup = reading.lookup;
  if (!readDriveIdFromBlock7(run, lookup) || (!package::findPackageEntry(imageArea, lookup, 1) &&
                                              !package::findPackageEntry(imageArea, lookup, 2))) {
    endWith(run.host, Message::noMatch);
    return std::nullopt;
  }
  package::Decoder& decoder = run.decoder.emplace(run.decoderReport);
  decoder.expandPackageEntry(imageArea, lookup);
  const std::span<const std::uint8_t> decodedImage = decoder.decodedImage();
  if (!package::imageCheckPasses(decodedImage)) {
    endWith(run.host, Message::checksum);
    return std::nullopt;
  }
  if (const auto fault = blankImageFault(decodedImage)) {
    endWith(run.host, *fault);
    return std::nullopt;
  }
  return decodedImage;
}

bool sendUploadBlock(UpdateRun& run, std::span<const std::uint8_t> source, std::uint32_t offset,
                     std::uint32_t driveAddress, std::uint32_t length) {
  if (!copyBytes(source, offset, length, run.transport.transferBuffer)) return false;
  return uploadBlock(run.transport, driveAddress, length, 0, 0);
}

Step uploadBlocks(UpdateRun& run, std::span<const std::uint8_t> source, const BlockRegion& region) {
  const bool sent = sendBlocks(
      region, [&](std::uint32_t offset, std::uint32_t driveAddress, std::uint32_t length) {
        return sendUploadBlock(run, source, offset, driveAddress, length);
      });
  return sent ? Step::done : endWith(run.host, Message::error911);
}

Step uploadWholeBlocks(UpdateRun& run, const package::ProcessValues& values,
                       std::span<const std::uint8_t> source) {
  return uploadBlocks(run, source,
                      {values.uploadStart, values.uploadStart, values.uploadLength,
                       values.uploadBlockSize, BlockRegion::Remainder::leftOut});
}

bool driveRunsPackageFirmware(UpdateRun& run, VerifyWait wait) {
  if (wait == VerifyWait::withMessages) {
    run.host.waitWithMessages(kVerifyWaitMs);
  } else {
    run.host.system().sleepMs(kVerifyWaitMs);
  }
  if (!inquiry(run.transport, kInquiryLength, kInquiryControl)) return false;
  const std::array<char, 4> revision = inquiryAnswer(run.transport).revision;
  const auto version = run.package.firmwareVersionBytes().first<revision.size()>();
  return std::equal(version.begin(), version.end(), revision.begin(),
                    [](std::uint8_t v, char r) { return v == static_cast<std::uint8_t>(r); });
}

Step closeAfterFailedProgramming(UpdateRun& run, Message message) {
  return endWith(run.host, message);
}

}  // namespace romlift::update
