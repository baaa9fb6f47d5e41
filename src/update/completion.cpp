#include "update/completion.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "drive/answers.h"
#include "drive/commands.h"
#include "update/stop.h"
#include "update/unit_attention.h"

namespace romlift::update {

namespace {

constexpr const char* kAspiLibraryFile = "\\Wnaspi32.dll";

constexpr std::int32_t kRetryWaitMs = 1000;
constexpr int kInquiryRetries = 3;

// The drive's answer after programming; only a complete one tells what it runs now.
std::optional<InquiryAnswer> inquireDrive(DriveLink& drive) {
  std::optional<InquiryAnswer> answer = inquiry(drive, kInquiryLength, 0x00).answer;
  if (answer && !answer->identityComplete) answer.reset();
  return answer;
}

// The drive answered INQUIRY in full after programming. Only the package's revision is an
// update: a drive back on its old revision did not take the firmware, whatever its answers to
// the upload said, and one on any other revision runs something else than the package.
Step judgeComeBack(UpdateRun& run, DriveFacts& facts, const InquiryAnswer& answer) {
  DriveFacts now;
  now.takeIdentity(answer.identity);
  facts.revisionAfter = now.revision;
  DriveFacts package;
  package.takeIdentity(std::string(24, ' ') + std::string(run.package.firmwareVersion()));
  if (facts.revisionAfter == package.revision && !package.revision.empty()) {
    facts.completed = true;
    return Step::done;
  }
  if (facts.revisionAfter == facts.revision) return endWith(run.host, Message::oldRevision);
  return endWith(run.host, Message::otherRevision);
}

}  // namespace

Step completeDrive(UpdateRun& run, std::uint8_t index, DriveLink& drive) {
  DriveFacts& facts = run.driveFacts[index];
  drive.longWait = false;
  run.reporter.progressAt(4, 5);
  waitWhileUnitAttention(run, drive);
  run.reporter.driveReloaded();

  if (const std::optional<InquiryAnswer> answer = inquireDrive(drive)) {
    // After flashing the list shows vendor, product and revision alone.
    run.reporter.driveBack(index, answer->identity);
    return judgeComeBack(run, facts, *answer);
  }
  run.host.waitWithMessages(kRetryWaitMs);
  for (int retry = 0; retry < kInquiryRetries; ++retry) {
    if (const std::optional<InquiryAnswer> answer = inquireDrive(drive)) {
      return judgeComeBack(run, facts, *answer);
    }
  }
  return endWith(run.host, Message::flashMayError);
}

void finalPrompt(UpdateRun& run) {
  Host& host = run.host;
  if (!confirm(host, Message::restart)) return;
  host.endRun();

  System& system = host.system();
  // The library is the one the program loaded from its own folder. Without that folder there
  // is no file of ours to delete; "\Wnaspi32.dll" alone would name one in the root of the drive.
  const std::string directory = system.programDirectory();
  if (!directory.empty()) system.deleteFile(directory + kAspiLibraryFile);

  if (run.noRestart) return;
  if (system.osVersion().platformId == kPlatformWin32Nt) system.enableShutdownPrivilege();
  system.requestRestart();
}

}  // namespace romlift::update
