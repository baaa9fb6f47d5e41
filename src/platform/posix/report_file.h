// Opening the files the program writes its reports to ("outfile", the exit-code file, and any
// later report) so that a name planted in their place cannot redirect them: a symbolic link at
// the last component is never followed, and only a regular file is ever opened, so a FIFO
// cannot block the run and a device cannot take the report.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace romlift::posix {

struct OpenedReport {
  std::FILE* file = nullptr;  // owned by the caller; null when the file was not opened
  std::string reason;         // why not, as one phrase ("is a symbolic link; ...")
};

// Opens `path` with the access of a C stream mode: "r" reads, "r+" reads and writes, "w" and
// "w+" create or empty, "a" and "a+" create or append ("t" and "b" change nothing; "rt+wt" is
// "r+"). A file that is created gets the mode 0644, less the umask. A file is
// emptied only once it is known to be a regular file.
OpenedReport openReportFile(const std::string& path, std::string_view mode);

}  // namespace romlift::posix
