// Steps that several cases share: the program's own texts, and bringing a run to the state
// where it offers the update.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "check.h"
#include "program_run.h"
#include "remote_ui.h"

namespace romlift::e2e {

inline constexpr std::string_view kApplicationTitle = "KTV Firmlane";
inline constexpr std::string_view kFormCaption = " Romlift3M v8.61-Q";
inline constexpr std::string_view kCaption = "Romlift";
inline constexpr std::string_view kRestartCaption = "Romlift ";
// A box given no caption shows the system's default title.
inline constexpr std::string_view kDefaultBoxTitle = "Error";
inline constexpr std::string_view kAdministratorText =
    "User is required to have Administrator rights in order to execute the firmware flash "
    "utility successfully.";
inline constexpr std::string_view kNoDeviceText =
    "You don't have administrator right to process.\n or No device is recognized!";
inline constexpr std::string_view kRestartText =
    "Update Successful.\nPlease re-boot your computer and that all unsaved data should be saved "
    "before rebooting the system.";
inline constexpr std::string_view kError973Text =
    "Error 973!!!\nPlease contact your vendor immediately!";

// The simulated drive as identification lists it, and after the update (INQUIRY bytes 8-35).
inline constexpr std::string_view kDriveBefore = "KTV     DVDRW JJX-573   1.01";
inline constexpr std::string_view kDriveAfter = "KTV     DVDRW JJX-573   1.02";
inline constexpr std::string_view kPackageVersion = "1.02";

// Checks a box's caption, text and buttons; answers whether all three were as expected.
bool expectBox(Checks& checks, const std::optional<MessageBoxView>& box, std::string_view caption,
               std::string_view text, std::vector<int> buttons, std::string_view what);

// A run that has answered Yes to the administrator question and shows its form.
struct OfferedRun {
  std::unique_ptr<ProgramRun> run;
  HWND form = nullptr;
};
// Starts the program in `folder` and brings it to the offer; null form on failure (recorded).
OfferedRun startToOffer(Checks& checks, const CaseFolder& folder, const std::string& args);

// The exit code once the program has ended, recorded as a failure when it does not end.
std::optional<std::uint32_t> exitCodeAfterEnd(Checks& checks, const ProgramRun& run,
                                              DWORD ms = kWaitMs);

}  // namespace romlift::e2e
