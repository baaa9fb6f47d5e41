/*
 * Carries out the steps the family sequences share: refusing an unfit package, choosing and
 * expanding the image to send, sending it in blocks, and asking the drive after a failed
 * programming whether it runs the new firmware anyway. prepareSourceImage must run before any
 * block is sent, because its result is the source span that sendUploadBlock, uploadBlocks and
 * uploadWholeBlocks read. For a compressed package that span comes from the decoder kept in
 * run.decoder. Each refusal calls endWith on run.host, and the caller gets either that Step or an
 * empty result, so it stops before sending anything further.
 */
#include "update/vendor_upload.h"

#include <algorithm>
#include <optional>

#include "drive/answers.h"
#include "drive/commands.h"
#include "package/image_check.h"
#include "package/triple.h"
#include "update/stop.h"
#include "update/stop_request.h"
#include "update/upload_check.h"

namespace romlift::update {

namespace {

// Number of the information block whose identification triple is used to pick the drive's package
// entry.
constexpr std::uint16_t kInfoBlock7 = 7;
constexpr std::uint8_t kInquiryControl = 0x00;
// The 3 seconds driveRunsPackageFirmware waits before it sends INQUIRY.
constexpr std::int32_t kVerifyWaitMs = 3000;

// The drive's identification values from its information block 7. A drive that does not give
// the block cannot be told apart from another, so no entry is chosen for it.
bool readDriveIdFromBlock7(DriveLink& drive, package::EntryLookup& lookup) {
  const Reply<InfoBlock> block7 = readInfoBlock(drive, kInfoBlock7);
  if (!block7.answer) return false;
  // findPackageEntry and entryId read lookup.driveId later, so this assignment must come before
  // any entry search.
  lookup.driveId = package::tripleValues(block7.answer->triple());
  return true;
}

}  // namespace

Step refuseUnfitUpload(UpdateRun& run, const package::ProcessValues& values,
                       package::Family family) {
  // No fault means the package fits this family, and the sequence goes on with Step::done;
  // otherwise the run ends with the fault's message.
  const std::optional<Message> fault = uploadFault(family, values);
  if (!fault) return Step::done;
  return endWith(run.host, *fault);
}

std::optional<std::span<const std::uint8_t>> prepareSourceImage(UpdateRun& run,
                                                                PackageReading& reading,
                                                                DriveLink& drive) {
  const std::span<const std::uint8_t> imageArea = run.package.imageArea();
  // A raw image is sent as the image area stands: no block 7 is read and nothing is decoded.
  if (reading.form != package::PackageForm::compressed) return imageArea;

  package::EntryLookup& lookup = reading.lookup;
  // The || short-circuits. If block 7 cannot be read, no search runs. Otherwise the search runs
  // with 1 as its third argument, and with 2 only when the first finds nothing. Each failure path
  // ends as noMatch.
  if (!readDriveIdFromBlock7(drive, lookup) || (!package::findPackageEntry(imageArea, lookup, 1) &&
                                                !package::findPackageEntry(imageArea, lookup, 2))) {
    endWith(run.host, Message::noMatch);
    return std::nullopt;
  }
  // The entry block 7 names now must be the one whose version the drive was judged on (its
  // vendor answer may have named another).
  const std::optional<package::IdTriple>& judged =
      run.driveFacts[run.updatingDrive.value_or(0)].packageEntryId;
  if (judged && package::entryId(imageArea, lookup) != judged) {
    endWith(run.host, Message::noMatch);
    return std::nullopt;
  }
  package::Decoder& decoder = run.decoder.emplace(run.decoderReport);
  decoder.expandPackageEntry(imageArea, lookup);
  const std::span<const std::uint8_t> decodedImage = decoder.decodedImage();
  // An incomplete expansion is reported as a damaged entry before the 16-bit check runs on
  // whatever was produced.
  if (!decoder.lastExpansionWhole()) {
    endWith(run.host, Message::damagedEntry);
    return std::nullopt;
  }
  if (!package::imageCheckPasses(decodedImage)) {
    endWith(run.host, Message::checksum);
    return std::nullopt;
  }
  // blankImageFault yields a message only when the decoded image is refused; that message ends the
  // run.
  if (const auto fault = blankImageFault(decodedImage)) {
    endWith(run.host, *fault);
    return std::nullopt;
  }
  // Block 7 was the last thing read; nothing has changed the drive yet.
  if (stopOnRequest(run)) return std::nullopt;
  return decodedImage;
}

bool sendUploadBlock(UpdateRun& run, DriveLink& drive, std::span<const std::uint8_t> source,
                     std::uint32_t offset, std::uint32_t driveAddress, std::uint32_t length) {
  // blockOf is empty when offset plus length falls outside source. Both that case and a refused
  // UPLOAD BLOCK record driveAddress through noteRefusedBlock.
  const auto block = blockOf(run, source, offset, length);
  if (block && uploadBlock(drive, driveAddress, *block, 0, 0).good) return true;
  noteRefusedBlock(run, driveAddress);
  return false;
}

Step uploadBlocks(UpdateRun& run, DriveLink& drive, std::span<const std::uint8_t> source,
                  const BlockRegion& region) {
  // Every block of region goes through sendUploadBlock. A false from sendBlocks turns into Error
  // 911.
  const bool sent = sendBlocks(
      region, [&](std::uint32_t offset, std::uint32_t driveAddress, std::uint32_t length) {
        return sendUploadBlock(run, drive, source, offset, driveAddress, length);
      });
  return sent ? Step::done : endWith(run.host, Message::error911);
}

Step uploadWholeBlocks(UpdateRun& run, DriveLink& drive, const package::ProcessValues& values,
                       std::span<const std::uint8_t> source) {
  // Offset and drive address both start at uploadStart, so each block goes to the address equal to
  // its offset. Example: length 0x1F0000 with block size 0x8000 gives 62 blocks. With length
  // 0x1F4000 there are still 62, because leftOut drops the 0x4000 tail.
  return uploadBlocks(run, drive, source,
                      {values.uploadStart, values.uploadStart, values.uploadLength,
                       values.uploadBlockSize, BlockRegion::Remainder::leftOut});
}

bool driveRunsPackageFirmware(UpdateRun& run, DriveLink& drive, VerifyWait wait) {
  // Family A keeps the window answering during the wait; the others sleep without handling
  // messages.
  if (wait == VerifyWait::withMessages) {
    run.host.waitWithMessages(kVerifyWaitMs);
  } else {
    run.host.system().sleepMs(kVerifyWaitMs);
  }
  const Reply<InquiryAnswer> reply = inquiry(drive, kInquiryLength, kInquiryControl);
  // An INQUIRY that fails counts as not running the package firmware.
  if (!reply.answer) return false;
  const std::array<char, 4> revision = reply.answer->revision;
  // The first four version bytes are compared byte by byte with the four revision characters, so
  // the package's firmwareVersionBytes must hold at least four bytes.
  const auto version = run.package.firmwareVersionBytes().first<revision.size()>();
  return std::equal(version.begin(), version.end(), revision.begin(),
                    [](std::uint8_t v, char r) { return v == static_cast<std::uint8_t>(r); });
}

Step closeAfterFailedProgramming(UpdateRun& run, Message message) {
  // Same effect as endWith; it exists so the sequences name this outcome.
  return endWith(run.host, message);
}

}  // namespace romlift::update
