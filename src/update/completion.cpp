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

std::optional<InquiryAnswer> inquireDrive(DriveLink& drive) {
  return inquiry(drive, kInquiryLength, 0x00).answer;
}

// The drive answered INQUIRY after programming: its revision now.
void recordComeBack(DriveFacts& facts, const InquiryAnswer& answer) {
  DriveFacts now;
  now.takeIdentity(answer.identity);
  facts.completed = true;
  facts.revisionAfter = now.revision;
}

// The drive came back still on the revision it had before, and that is not the package's: it
// did not take the firmware, whatever its answers to the upload said.
bool backOnOldRevision(const UpdateRun& run, const DriveFacts& facts) {
  DriveFacts package;
  package.takeIdentity(std::string(24, ' ') + std::string(run.package.firmwareVersion()));
  return facts.revisionAfter == facts.revision && facts.revisionAfter != package.revision;
}

}  // namespace

Step completeDrive(UpdateRun& run, std::uint8_t index, DriveLink& drive) {
  DriveFacts& facts = run.driveFacts[index];
  drive.longWait = false;
  run.reporter.progressAt(4, 5);
  waitWhileUnitAttention(run, drive);
  run.reporter.driveReloaded();

  if (const std::optional<InquiryAnswer> answer = inquireDrive(drive)) {
    recordComeBack(facts, *answer);
    // After flashing the list shows vendor, product and revision alone.
    run.reporter.driveBack(index, answer->identity);
    if (backOnOldRevision(run, facts)) return endWith(run.host, Message::oldRevision);
    return Step::done;
  }
  run.host.waitWithMessages(kRetryWaitMs);
  for (int retry = 0; retry < kInquiryRetries; ++retry) {
    if (const std::optional<InquiryAnswer> answer = inquireDrive(drive)) {
      recordComeBack(facts, *answer);
      if (backOnOldRevision(run, facts)) return endWith(run.host, Message::oldRevision);
      return Step::done;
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
