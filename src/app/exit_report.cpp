#include "app/exit_report.h"

#include <string>

namespace romlift::app {

std::unique_ptr<TextFile> openOutfile(System& system) {
  // An existing file is emptied for reading and writing, a missing one created.
  if (system.openText(kOutfileName, "r")) return system.openText(kOutfileName, "w+");
  return system.openText(kOutfileName, "w");
}

LogFileResult openExitCodeFile(System& system, std::unique_ptr<TextFile>& file) {
  const std::string directory = kLogDirectory;
  if (!system.directoryExists(directory) && !system.createDirectories(directory)) {
    return LogFileResult::noDirectory;
  }
  const std::string path = directory + kExitCodeFileName;
  // The probe only looks; the file is then created or emptied either way.
  system.openText(path, "rt+wt");
  file = system.openText(path, "wt");
  return file ? LogFileResult::opened : LogFileResult::notOpened;
}

void writeExitCode(TextFile& file, std::int32_t exitCode) {
  file.write(std::to_string(exitCode) + " \n");
}

}  // namespace romlift::app
