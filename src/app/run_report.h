// The run's report for machines ("/report=FILE"): one JSON document, written before any drive
// is touched (saying the run has not finished, so a run that is killed leaves no earlier run's
// result behind), when the run ends (before a restart is requested) and again at the very end
// when the exit code changed after that, each time whole under a temporary name and renamed.
// "/report=-" writes it once, at the very end, to standard output. docs/report.schema.json
// describes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/run.h"
#include "app/switches.h"

namespace romlift::app {

inline constexpr int kReportSchemaVersion = 5;

class RunReport {
 public:
  // Starts the clock and watches the run's boxes. `args` is the command line, index 0 the
  // program path; `output` takes a report sent to standard output, `errors` the line that says
  // a report could not be written.
  RunReport(Run& run, const Switches& switches, const std::vector<std::string>& args,
            std::ostream& output, std::ostream& errors, const FrontEndFacts& facts = {});

  // The document as it stands: with `exitCode` and the end time now, or, without an exit code,
  // as a run that has not finished.
  std::string document(std::optional<std::int32_t> exitCode) const;

  // Why the run did not go ahead ("anotherCopyRunning", "badArguments"), and the line that said
  // so where there is one, kept with the run's messages.
  void setNotRun(std::string reason, std::optional<std::string> said = std::nullopt);

  // Writes the unfinished document to the report's file; false (after one line on the error
  // stream) when it cannot be written there. True when no file is asked for.
  bool writeStart();

  // Writes the document unless this exit code was written already; `last` marks the write at
  // the very end, the only one that goes to standard output. A failure is one line on the error
  // stream; the run's result stays as it is.
  void write(std::int32_t exitCode, bool last = false);

  // The session ended while a drive was written: the document says the run did not finish, with
  // the code the program ends with. Nothing is written after it.
  void writeCutShort(std::int32_t exitCode);

  bool toOutput() const { return switches_.reportPath == std::string(kReportToOutput); }

 private:
  struct Box {
    std::string text;
    std::optional<std::string> caption;
    std::optional<std::uint8_t> drive;  // the drive the flash procedure was at
    int answer;
    std::array<std::uint8_t, kSenseSize> sense;  // what the drive's last command left
  };
  bool writeFile(const std::string& contents);
  void put(std::int32_t exitCode, bool last);
  void boxShown(std::string_view text, std::optional<std::string_view> caption,
                std::optional<update::Message> kind, int answer);

  Run& run_;
  Switches switches_;
  std::vector<std::string> arguments_;
  std::ostream& output_;
  std::ostream& errors_;
  FrontEndFacts facts_;
  std::optional<std::string> notRun_;
  std::string started_;
  std::uint64_t startedMs_;
  std::vector<Box> boxes_;
  std::optional<std::int32_t> writtenExitCode_;
  // The package does not change during the run: its hash and checks are taken once, when a
  // report is asked for.
  std::string packageSha256_;
  bool packageUsable_ = false;
  bool cutShort_ = false;
};

}  // namespace romlift::app
