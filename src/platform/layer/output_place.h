// Where a trace or the simulator's flash dump is written is checked before anything is: a run
// never goes on silently without the trace it was asked for, and a FIFO or a device planted
// there can neither block the run nor swallow what is written.
#pragma once

#include <string>

namespace romlift::layer {

// Why a file cannot be written at `path`, or empty when it can: its folder must exist, and
// what stands there already must be a regular file.
std::string fileProblem(const std::string& path);

// Why `path` cannot hold written files, or empty when it can: it is made when missing, and
// must then be a folder.
std::string folderProblem(const std::string& path);

}  // namespace romlift::layer
