// The run's report for machines ("/report=FILE"): one JSON document, written when the run ends
// (before a restart is requested) and again at the very end when the exit code changed after
// that, each time whole under a temporary name and renamed. docs/report.schema.json describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/switches.h"

namespace romlift::app {

inline constexpr int kReportSchemaVersion = 1;

class RunReport {
 public:
  // Starts the clock and watches the run's boxes. `args` is the command line, index 0 the
  // program path; `errors` receives the line that says a report could not be written.
  RunReport(Run& run, const Switches& switches, const std::vector<std::string>& args,
            std::ostream& errors);

  // The document as it stands, with `exitCode` and the end time now.
  std::string document(std::int32_t exitCode) const;

  // Writes the document unless this exit code was written already. A failure is one line on the
  // error stream; the run's result stays as it is.
  void write(std::int32_t exitCode);

 private:
  struct Box {
    std::string text;
    std::optional<std::string> caption;
    std::optional<std::uint8_t> drive;  // the drive the flash procedure was at
    int answer;
  };
  void boxShown(std::string_view text, std::optional<std::string_view> caption,
                std::optional<update::Message> kind, int answer);

  Run& run_;
  Switches switches_;
  std::vector<std::string> arguments_;
  std::ostream& errors_;
  std::string started_;
  std::vector<Box> boxes_;
  std::optional<std::int32_t> writtenExitCode_;
};

}  // namespace romlift::app
