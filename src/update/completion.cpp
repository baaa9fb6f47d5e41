#include "update/completion.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "drive/commands.h"
#include "package/copy_bytes.h"
#include "update/stop.h"
#include "update/unit_attention.h"

namespace romlift::update {

namespace {

constexpr std::string_view kStatusSuccessful = "Update Successful";
constexpr const char* kAspiLibraryFile = "\\Wnaspi32.dll";

constexpr std::int32_t kRetryWaitMs = 1000;
constexpr int kInquiryRetries = 3;

// Vendor, product and revision: INQUIRY bytes 8 to 35.
constexpr std::uint32_t kListTextStart = 8;
constexpr std::uint32_t kListTextLength = 28;

bool inquireDrive(Transport& transport) {
  return inquiry(transport, kInquiryLength, 0x00);
}

// The drive's list text after flashing, at most 28 characters up to the first zero byte.
std::string listText(const Transport& transport) {
  std::array<std::uint8_t, kListTextLength + 1> text{};
  copyBytes(transport.transferBuffer, kListTextStart, kListTextLength, text);
  return std::string(text.begin(), std::find(text.begin(), text.end(), std::uint8_t{0}));
}

}  // namespace

Step completeDrive(UpdateRun& run) {
  Window& window = run.host.window();
  Transport& transport = run.transport;
  transport.longOperation = false;
  window.setProgressPosition(window.progressMaximum() * 4 / 5);
  waitWhileUnitAttention(run);
  window.setProgressPosition(window.progressMaximum());
  window.setStatusText(kStatusSuccessful);

  if (inquireDrive(transport)) {
    const int item = transport.currentDrive;
    window.setDriveItem(item, listText(transport));
    window.selectDriveItem(item);
    window.focusDriveList();
    return Step::done;
  }
  run.host.waitWithMessages(kRetryWaitMs);
  for (int retry = 0; retry < kInquiryRetries; ++retry) {
    if (inquireDrive(transport)) return Step::done;
  }
  return endWith(run.host, Message::flashMayError);
}

void finalPrompt(UpdateRun& run) {
  Host& host = run.host;
  if (!confirm(host, Message::restart)) return;
  host.endRun();

  System& system = host.system();
  // Without a current directory there is no file of ours to delete; "\Wnaspi32.dll" alone
  // would name one in the root of the drive.
  const std::string directory = system.currentDirectory();
  if (!directory.empty()) system.deleteFile(directory + kAspiLibraryFile);

  if (run.noRestart) return;
  if (system.osVersion().platformId == kPlatformWin32Nt) system.enableShutdownPrivilege();
  system.requestRestart();
}

}  // namespace romlift::update
