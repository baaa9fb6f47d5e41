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

constexpr std::string_view kStatusSuccessful = "Update Successful";
constexpr const char* kAspiLibraryFile = "\\Wnaspi32.dll";

constexpr std::int32_t kRetryWaitMs = 1000;
constexpr int kInquiryRetries = 3;

bool inquireDrive(Transport& transport) {
  return inquiry(transport, kInquiryLength, 0x00);
}

// The drive answered INQUIRY after programming: its revision now. Returns its identity text.
std::string recordComeBack(UpdateRun& run) {
  const std::string identity = inquiryAnswer(run.transport).identity;
  DriveFacts now;
  now.takeIdentity(identity);
  DriveFacts& facts = run.driveFacts[run.transport.currentDrive];
  facts.completed = true;
  facts.revisionAfter = now.revision;
  return identity;
}

// The drive came back still on the revision it had before, and that is not the package's: it
// did not take the firmware, whatever its answers to the upload said.
bool backOnOldRevision(const UpdateRun& run) {
  const DriveFacts& facts = run.driveFacts[run.transport.currentDrive];
  DriveFacts package;
  package.takeIdentity(std::string(24, ' ') + std::string(run.package.firmwareVersion()));
  return facts.revisionAfter == facts.revision && facts.revisionAfter != package.revision;
}

}  // namespace

Step completeDrive(UpdateRun& run) {
  FormState& form = run.host.form();
  Transport& transport = run.transport;
  transport.longOperation = false;
  form.setProgressPosition(form.content().progressMaximum * 4 / 5);
  waitWhileUnitAttention(run);
  form.setProgressPosition(form.content().progressMaximum);
  form.setStatusText(kStatusSuccessful);

  if (inquireDrive(transport)) {
    const int item = transport.currentDrive;
    const std::string identity = recordComeBack(run);
    // After flashing the list shows vendor, product and revision alone.
    form.setDriveItem(item, identity);
    form.selectDriveItem(item);
    form.focusDriveList();
    if (backOnOldRevision(run)) return endWith(run.host, Message::oldRevision);
    return Step::done;
  }
  run.host.waitWithMessages(kRetryWaitMs);
  for (int retry = 0; retry < kInquiryRetries; ++retry) {
    if (inquireDrive(transport)) {
      recordComeBack(run);
      if (backOnOldRevision(run)) return endWith(run.host, Message::oldRevision);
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
