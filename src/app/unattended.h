// An unattended run, as service scripts and deployment tools start it: no window and no box.
// Each box's text goes to the error stream as one line, its question is answered the way that
// leaves the drive safe, and the update starts by itself once identification has queued a drive.
#pragma once

#include <functional>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/run.h"
#include "app/shell.h"
#include "update/messages.h"

namespace romlift::app {

// The box as one line: the caption (where the box has one) and the text, its lines joined by a
// blank, without trailing blanks.
std::string boxLine(std::string_view text, std::optional<std::string_view> caption);

// The answer an unattended run gives, by the kind of box: Yes to the questions the message
// table marks (the administrator and the restart question, whose restart is left to the
// caller), No to every other question, so a drive is never downgraded or flashed again with
// the version it has; OK to the rest.
int unattendedAnswer(std::optional<update::Message> kind, std::uint32_t flags);

// What the drive's last command was answered with, in words (senseInWords); nothing when it
// gave no sense.
using DriveAnswerWords = std::function<std::optional<std::string>()>;

// From here on the shell writes each box to `errors` and answers it without a person; without
// `printQuestions` the questions are answered without a line (a check asks nothing). A box that
// ends the update with a failure is followed by a line with `driveAnswer`'s words, where given.
void answerBoxesUnattended(Shell& shell, std::ostream& errors, bool printQuestions = true,
                           DriveAnswerWords driveAnswer = {});

// After identification: the update starts as if Update had been pressed when a drive is
// queued; when none is, each drive's reason goes to `errors`. Whatever way the run went, it
// has ended when this returns, so the message loop that follows returns at once instead of
// waiting for a window nobody sees.
void finishUnattended(Run& run, std::ostream& errors);

}  // namespace romlift::app
