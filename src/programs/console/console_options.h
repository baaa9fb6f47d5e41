// The console's command line, read with CLI11: its own options ("--simulate", "--trace", ...)
// and the program's switches in their Windows spellings ("/au", "/report=FILE", in any case) or
// the console's ("--check", "--report=FILE"). What matches nothing refuses the run before any
// drive is touched.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace romlift::posix {

struct ConsoleOptions {
  bool help = false;
  bool version = false;
  bool simulate = false;
  std::optional<std::string> scenario;  // --simulate=SCENARIO; the built-in one without it
  bool aspiOnly = false;                // --aspi-only or /aspionly: the ASPI library only
  std::optional<std::string> trace;     // --trace=FILE
  // The program's switches in their Windows spellings ("/au", "/report=FILE"); index 0 is the
  // program path.
  std::vector<std::string> programArgs;
  // The command line after the program path, as given, for the report.
  std::vector<std::string> given;
  // One line that says what is wrong with the command line (an unknown switch, a missing
  // value); the console prints it and ends with kStatusRefused.
  std::optional<std::string> refusal;
  // The report's place ("/report=FILE", "--report FILE"; "-" is standard output), read from the
  // arguments as given, so that a refused command line is reported where it asked.
  std::optional<std::string> reportPlace;
  // "--report=-": standard output takes the report alone, the window goes to standard error.
  bool reportToStandardOutput() const { return reportPlace == "-"; }
};

ConsoleOptions readConsoleOptions(const std::vector<std::string>& args);

// The console did not start a run: the command line, the simulation, the trace or the report's
// place was refused; no drive was touched.
inline constexpr int kStatusRefused = 2;

extern const char* const kUsage;

}  // namespace romlift::posix
