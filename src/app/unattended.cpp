#include "app/unattended.h"

namespace romlift::app {

namespace {

constexpr std::uint32_t kButtonsMask = 0x0F;
// The code of an update that leaves the restart due.
constexpr std::int32_t kExitRestartDue = 3010;
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A box that ends the update with a failure code (5, 259, 260, 999).
bool failureBox(update::Message kind) {
  const std::optional<std::int32_t> code = update::messageRow(kind).exitCode;
  return code && *code != update::kExitNothingDone && *code != kExitRestartDue;
}

}  // namespace

std::string boxLine(std::string_view text, std::optional<std::string_view> caption) {
  std::string line;
  if (caption && !trimmed(*caption).empty()) {
    line = trimmed(*caption);
    line += ": ";
  }
  bool first = true;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view part = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (part.empty()) continue;
    if (!first) line += ' ';
    line += part;
    first = false;
  }
  return line;
}

int unattendedAnswer(std::optional<update::Message> kind, std::uint32_t flags) {
  if ((flags & kButtonsMask) != kMbYesNo) return kIdOk;
  return kind && update::messageRow(*kind).unattendedYes ? kIdYes : kIdNo;
}

void answerBoxesUnattended(Shell& shell, std::ostream& errors, bool printQuestions,
                           DriveAnswerWords driveAnswer) {
  shell.answerBoxesWith([&errors, printQuestions, driveAnswer = std::move(driveAnswer)](
                            std::string_view text, std::optional<std::string_view> caption,
                            std::uint32_t flags, std::optional<update::Message> kind) {
    const bool question = (flags & kButtonsMask) == kMbYesNo;
    if (printQuestions || !question) errors << boxLine(text, caption) << std::endl;
    if (kind && driveAnswer && failureBox(*kind)) {
      if (const std::optional<std::string> words = driveAnswer()) {
        errors << update::kCaption << ": the drive's last answer: " << *words << std::endl;
      }
    }
    return unattendedAnswer(kind, flags);
  });
}

void finishUnattended(Run& run, std::ostream& errors) {
  const update::Identification& found = run.form.identification();
  if (!run.shell.runEnded() && found.queue.empty()) {
    // Nobody sees the drive list: the caller learns from each drive's line why nothing was done.
    for (std::size_t drive = 0; drive < run.drives.driveCount; ++drive) {
      if (const auto reason = run.update.driveFacts[drive].notQueued) {
        errors << update::kCaption << ": drive " << drive
               << " is not updated: " << update::notQueuedText(*reason) << std::endl;
      }
    }
  }
  if (!run.shell.runEnded() && !found.queue.empty()) run.form.startUpdate();
  // Identification that queued nothing, or an update that could not go on (a model outside
  // every family leaves the window open for a person), ends here with the exit code as it is.
  if (!run.shell.runEnded()) run.shell.endRun();
}

}  // namespace romlift::app
