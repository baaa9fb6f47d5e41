/*
 * Holds the one table from which every box of the update procedure takes its text, caption,
 * buttons, exit code, follow-up and unattended answer, along with the short table of check-only
 * outcomes. A row is found by using its Message value directly as an array index, and a
 * compile-time check keeps that sound by requiring each row to sit at the index of its message.
 * endWith and confirm read a row's exitCode and after fields when they show its box. A stop
 * request borrows the restart row's code, so a stopped run keeps the code a confirmed restart
 * sets.
 */
#include "update/messages.h"

#include <algorithm>
#include <array>

#include "seams/window.h"

namespace romlift::update {

namespace {

// An OK button with the information icon, for notices; kQuestion swaps in Yes and No, so the
// answer to show can be compared with kIdYes.
constexpr std::uint32_t kNotice = kMbOk | kMbIconInformation;
constexpr std::uint32_t kQuestion = kMbYesNo | kMbIconInformation;
// A row with no caption leaves the box to the system's default title; several error rows also drop
// the icon by using bare kMbOk.
constexpr std::optional<std::string_view> kNoCaption = std::nullopt;
// A row whose exitCode is empty leaves the run's code untouched, so a code set earlier survives
// the box; error911 instead sets 999, and the restart row's Yes sets 3010.
constexpr std::optional<std::int32_t> kCodeKept = std::nullopt;

// Once a drive has received a command that changes it, no end without a completed update
// leaves 0. The drive refused a command of the upload, or did not come back after it: it may
// not start.
constexpr std::int32_t kExitLateRefusal = 5;
// The drive was programmed but does not run the new firmware.
constexpr std::int32_t kExitNotRunningNewFirmware = 259;
// The drive took every block and came back, but still reports the revision it had before.
constexpr std::int32_t kExitBackOnOldRevision = 260;

// Each row must stand at the index of its Message, because messageRow indexes this array with the
// enum value. Only the administrator and restart rows answer Yes in an unattended run, and both
// end the run on No. The restart row alone carries the product name followed by a blank as its
// caption, rather than kCaption.
constexpr std::array kRows = {
    MessageRow{Message::noDevice,
               "You don't have administrator right to process.\n or No device is recognized!",
               kCaption, kNotice, kCodeKept, After::goOn, false},
    MessageRow{Message::administrator,
               "User is required to have Administrator rights in order to execute the firmware "
               "flash utility successfully.",
               kCaption, kQuestion, kCodeKept, After::endRun, true},
    MessageRow{Message::uploadNoBlockSize,
               "The firmware package cannot be used: its upload block size is 0.\nPlease contact "
               "your vendor!",
               kCaption, kNotice, kCodeKept, After::stop, false},
    MessageRow{Message::uploadNoWholeBlock,
               "The firmware package cannot be used: its upload holds no whole block.\nPlease "
               "contact your vendor!",
               kCaption, kNotice, kCodeKept, After::stop, false},
    MessageRow{Message::uploadPastImage,
               "The firmware package cannot be used: its upload reaches past the image "
               "area.\nPlease contact your vendor!",
               kCaption, kNotice, kCodeKept, After::stop, false},
    MessageRow{Message::compressedForRawFamily,
               "The firmware package cannot be used: its model takes the firmware image as it "
               "stands, not a compressed package.\nPlease contact your vendor!",
               kCaption, kNotice, kCodeKept, After::stop, false},
    MessageRow{Message::damagedEntry,
               "The firmware package cannot be used: an entry's stream ends before the entry, or "
               "runs past it.\nPlease contact your vendor!",
               kCaption, kNotice, kCodeKept, After::stop, false},
    MessageRow{Message::blankImage,
               "The firmware package cannot be used: its image holds no firmware.\nPlease "
               "contact your vendor!",
               kCaption, kNotice, kCodeKept, After::stop, false},
    MessageRow{Message::noMatch, "The device does not match with this FW !!! ", kNoCaption, kMbOk,
               kCodeKept, After::stop, false},
    MessageRow{Message::familyMismatch,
               "FW does not match with device or does not select proper update FW !!", kCaption,
               kNotice, kCodeKept, After::stop, false},
    // The drive's revision could not be read again: nothing was sent to it.
    MessageRow{Message::notJudged,
               "The drive did not report its firmware version again, so it cannot be judged and "
               "is not updated.",
               kCaption, kNotice, kCodeKept, After::stop, false},
    MessageRow{Message::olderFirmware,
               "The FW is older than previous one. Do you want to continue?", kCaption, kQuestion,
               kCodeKept, After::stop, false},
    MessageRow{Message::sameFirmware,
               "The FW is the same as previous one. Do you want to continue?", kCaption, kQuestion,
               kCodeKept, After::stop, false},
    MessageRow{Message::unsupportedModel, "Not support this Model!\nPlease contact your vendor!",
               kNoCaption, kMbOk, kCodeKept, After::keepWindow, false},
    MessageRow{Message::checksum, "Checksum error!", kNoCaption, kMbOk, kCodeKept, After::stop,
               false},
    MessageRow{Message::error911, "Error 911!\nPlease contact your vendor!", kNoCaption, kMbOk, 999,
               After::stop, false},
    MessageRow{Message::error972, "Error 972!!!\nPlease contact your vendor immediately!",
               kNoCaption, kMbOk, kExitLateRefusal, After::stop, false},
    MessageRow{Message::error973, "Error 973!!!\nPlease contact your vendor immediately!",
               kNoCaption, kMbOk, kExitLateRefusal, After::stop, false},
    MessageRow{Message::error979, "Error 979!!!\nPlease contact your vendor immediately!",
               kNoCaption, kMbOk, kExitNotRunningNewFirmware, After::closeAndStop, false},
    MessageRow{Message::error981, "Error 981!!!\nPlease contact your vendor immediately!",
               kNoCaption, kMbOk, kExitNotRunningNewFirmware, After::closeAndStop, false},
    MessageRow{Message::oldRevision,
               "Error 983!!!\nThe drive still reports its old firmware version after the "
               "update.\nPlease contact your vendor immediately!",
               kNoCaption, kMbOk, kExitBackOnOldRevision, After::stop, false},
    // Neither its old revision nor the package's: the drive runs something else, or its answer
    // cannot be trusted.
    MessageRow{Message::otherRevision,
               "Error 984!!!\nThe drive reports another firmware version than the package's "
               "after the update.\nPlease contact your vendor immediately!",
               kNoCaption, kMbOk, kExitNotRunningNewFirmware, After::stop, false},
    MessageRow{Message::writeBuffer911,
               "Write buffer command error Error 911!\nPlease contact your vendor!", kNoCaption,
               kMbOk, kExitLateRefusal, After::stop, false},
    MessageRow{Message::writeBuffer912,
               "Write buffer command error Error 912!\nPlease contact your vendor!", kNoCaption,
               kMbOk, kExitLateRefusal, After::stop, false},
    MessageRow{Message::writeBuffer913,
               "Write buffer command error Error 913!\nPlease contact your vendor!", kNoCaption,
               kMbOk, kExitLateRefusal, After::stop, false},
    MessageRow{Message::flashMayError,
               "Flash may error, please close this window and restart your system!", kNoCaption,
               kMbOk, kExitLateRefusal, After::stop, false},
    // The code stays as the drives left it; the procedure sets that of an update that needs a
    // restart when a drive was updated before the request was honoured.
    MessageRow{Message::stopRequested,
               "Stopped on request: no further drive is updated, and the computer is not "
               "restarted.",
               kCaption, kNotice, kCodeKept, After::stop, false},
    // Yes leaves the restart to the program, or to the caller of an unattended run.
    MessageRow{Message::restart,
               "Update Successful.\nPlease re-boot your computer and that all unsaved data should "
               "be saved before rebooting the system.",
               ROMLIFT_PRODUCT_NAME " ", kQuestion, 3010, After::endRun, true},
};

// Compares each row's message with its position; for example, the row at index 10 must be
// notJudged. A row placed out of order stops the build, so the lookup in messageRow needs no
// search.
constexpr bool rowsInOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].message) != i) return false;
  }
  return true;
}
static_assert(rowsInOrder(), "a row per message, in the order of the enumeration");

// The codes a check-only run can end with besides 0, each with the situation it stands for. The 10
// and 11 from messages.h sit apart from every code an update row or constant here leaves: 5, 259,
// 260, 999 and 3010.
constexpr std::array kCheckRows = {
    OutcomeRow{kExitCheckUpdatePending,
               "a drive wants the package (it fits, runs an older version, "
               "or waits in boot mode)"},
    OutcomeRow{kExitCheckNotJudged,
               "no drive wants the package, and a drive could not be judged (it did not answer, "
               "or the package's model is outside every family)"},
};

}  // namespace

// Hands out the check outcomes as a read-only view over the static table, so the view never
// dangles.
std::span<const OutcomeRow> checkOutcomeRows() {
  return kCheckRows;
}

// Indexes directly by the enumerator's value, which is valid because rowsInOrder holds; the
// reference lasts the whole program since the table is static.
const MessageRow& messageRow(Message message) {
  return kRows[static_cast<std::size_t>(message)];
}

// The full table in enumeration order, as a read-only view.
std::span<const MessageRow> messageRows() {
  return kRows;
}

}  // namespace romlift::update
