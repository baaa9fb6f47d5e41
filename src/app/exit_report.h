// The exit-code report: "outfile" in the current directory ("/lfo") or the exit-code file in
// the log directory, holding one line with the exit code.
#pragma once

#include <cstdint>
#include <memory>

#include "seams/system.h"

namespace romlift::app {

inline constexpr const char* kOutfileName = "outfile";
inline constexpr const char* kLogDirectory = "c:\\kv\\bin\\logs";
inline constexpr const char* kExitCodeFileName = "\\cpeExitCode.txt";

// Creates or empties "outfile"; null when it cannot be opened.
std::unique_ptr<TextFile> openOutfile(System& system);

enum class LogFileResult { opened, notOpened, noDirectory };

// Creates the log directory when it is missing and creates or empties the exit-code file in
// it. `file` receives the stream when it opened. noDirectory: the directory neither exists nor
// could be created.
LogFileResult openExitCodeFile(System& system, std::unique_ptr<TextFile>& file);

// The one line of the report: the exit code in decimal, a blank, a line end.
void writeExitCode(TextFile& file, std::int32_t exitCode);

}  // namespace romlift::app
