/*
 * Checks output places before anything is written: fileProblem only inspects and creates nothing,
 * while folderProblem first makes missing folders; both return a reason for the user, or empty
 * when the place can be used.
 */
#include "platform/layer/output_place.h"

#include <filesystem>
#include <system_error>

namespace romlift::layer {
namespace fs = std::filesystem;

std::string fileProblem(const std::string& path) {
  std::error_code error;
  const fs::path file{path};
  // A link is refused, never followed: what it leads to is not the user's choice alone.
  if (fs::is_symlink(fs::symlink_status(file, error))) return "is a symbolic link";
  const auto status = fs::status(file, error);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return "is a folder";
    if (!fs::is_regular_file(status)) return "is not a regular file";
    return {};
  }
  // A file that does not exist yet needs an existing folder; a bare name has an empty parent and
  // is taken as the current folder.
  const fs::path folder = file.parent_path();
  if (!folder.empty() && !fs::is_directory(folder, error)) return "its folder does not exist";
  return {};
}

std::string folderProblem(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (!fs::is_directory(path, error)) {
    // The system's reason is preferred whenever creating or checking the folder reported one.
    return error ? "cannot be made: " + error.message() : "is not a folder";
  }
  return {};
}

}  // namespace romlift::layer
