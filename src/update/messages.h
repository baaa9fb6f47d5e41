// Every box the update procedure shows, and every end of an update: its text, caption and
// buttons, the exit code it leaves, what follows it, and how an unattended run answers it. The
// procedure names a box by its kind; nothing else spells its text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "romlift/product.h"

namespace romlift::update {

inline constexpr std::string_view kCaption = ROMLIFT_PRODUCT_NAME;

enum class Message : std::uint8_t {
  noDevice,
  administrator,
  uploadNoBlockSize,
  uploadNoWholeBlock,
  uploadPastImage,
  compressedForRawFamily,
  damagedEntry,
  blankImage,
  noMatch,
  familyMismatch,
  notJudged,
  olderFirmware,
  sameFirmware,
  unsupportedModel,
  checksum,
  error911,
  error972,
  error973,
  error979,
  error981,
  oldRevision,
  otherRevision,
  writeBuffer911,
  writeBuffer912,
  writeBuffer913,
  flashMayError,
  stopRequested,
  restart,
};

// What follows a box that ends (or may end) the update.
enum class After : std::uint8_t {
  goOn,          // a notice: the procedure goes on
  keepWindow,    // the close box comes back and the window stays for the user
  stop,          // the close box comes back and the run ends
  closeAndStop,  // the main window closes, then the stop
  endRun,        // the run ends (a question answered No)
};

struct MessageRow {
  Message message;
  std::string_view text;
  std::optional<std::string_view> caption;  // none: the system's default title
  std::uint32_t flags;
  // The exit code this end leaves: set before the box of an error, by Yes to a question.
  // None keeps the code as it is (0 until the run succeeds).
  std::optional<std::int32_t> exitCode;
  // For a question, what follows No.
  After after;
  // An unattended run's answer to a question: Yes only where it keeps the drive safe.
  bool unattendedYes;
};

const MessageRow& messageRow(Message message);
std::span<const MessageRow> messageRows();

// The exit code of a run that completed no update.
inline constexpr std::int32_t kExitNothingDone = 0;

// The ends of a check-only run ("/check"), apart from 0 (no drive wants the package). Chosen
// clear of every code an update leaves, so a caller can tell a check from an update.
inline constexpr std::int32_t kExitCheckUpdatePending = 10;
inline constexpr std::int32_t kExitCheckNotJudged = 11;

struct OutcomeRow {
  std::int32_t exitCode;
  std::string_view situation;
};
std::span<const OutcomeRow> checkOutcomeRows();

}  // namespace romlift::update
