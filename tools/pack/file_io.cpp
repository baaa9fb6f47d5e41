/*
 * Reads whole files up to a size cap, and replaces an output only by renaming a finished temporary
 * file over it. writeFileAtomically first asks replaceableOutput whether the target may be
 * replaced and what it holds now. It then refuses a target that is one of the inputs, writes the
 * temporary with writeAll and renames it into place. Every failure after the temporary exists
 * removes it again.
 */
#include "pack/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace romlift::pack {
namespace fs = std::filesystem;

namespace {

std::string describe(const fs::path& path) {
  return path.string();
}

// A name beside the target, so that the final rename stays within one file system.
fs::path temporaryBeside(const fs::path& target) {
  // Two random_device draws make a clash unlikely, and O_EXCL refuses the name if one happens.
  std::random_device entropy;
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += std::to_string(entropy());
  name += std::to_string(entropy());
  name += ".tmp";
  return target.parent_path() / name;
}

std::string systemReason() {
  return std::generic_category().message(errno);
}

// The output's current state when it may be replaced (empty when nothing is there yet), or why
// it may not.
Result<std::optional<struct stat>> replaceableOutput(const fs::path& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so the link itself is what gets judged.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<struct stat>{};
    return Error{describe(path) + ": cannot look at the output: " + systemReason()};
  }
  if (S_ISLNK(st.st_mode)) {
    return Error{describe(path) +
                 ": is a symbolic link; romlift-pack writes no output through a link (name the "
                 "file itself)"};
  }
  if (S_ISDIR(st.st_mode)) return Error{describe(path) + ": is a directory"};
  if (!S_ISREG(st.st_mode)) {
    return Error{describe(path) +
                 ": is not a regular file (a device, FIFO or socket); romlift-pack writes only "
                 "regular files"};
  }
  // A rename puts a new inode under this one name and leaves the other links on the old content.
  if (st.st_nlink > 1) {
    return Error{describe(path) + ": has " + std::to_string(st.st_nlink - 1) +
                 " other hard link(s); replacing it would split them"};
  }
  return std::optional<struct stat>{st};
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Interrupted writes are retried, and short ones continue from the first unwritten byte. A
    // zero-byte write sets EIO so that the caller's systemReason has a cause to report.
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<Bytes> readFile(const fs::path& path, std::size_t maxSize) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return Error{describe(path) + ": no such file"};
  if (!fs::is_regular_file(path, ec)) return Error{describe(path) + ": not a regular file"};
  const auto size = fs::file_size(path, ec);
  if (ec) return Error{describe(path) + ": cannot read: " + ec.message()};
  if (size > maxSize) {
    return Error{describe(path) + ": " + std::to_string(size) + " bytes, more than the " +
                 std::to_string(maxSize) + " this command takes"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{describe(path) + ": cannot open for reading"};
  Bytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that yields fewer bytes than file_size gave, for instance one that shrank meanwhile, is
  // refused rather than returned with zeros at its end.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    return Error{describe(path) + ": read fewer bytes than the file holds"};
  }
  return bytes;
}

Status writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                           const std::vector<fs::path>& inputs) {
  const auto existing = replaceableOutput(path);
  if (!existing.ok()) return Error{existing.error()};
  if (*existing) {
    for (const auto& input : inputs) {
      // Comparing device and inode catches an input reached through another path to the same file.
      struct stat read {};
      if (::stat(input.c_str(), &read) == 0 && read.st_dev == (*existing)->st_dev &&
          read.st_ino == (*existing)->st_ino) {
        return Error{describe(path) + ": is the input " + describe(input) +
                     "; name another output"};
      }
    }
  }
  // A replaced file keeps its permission bits, but never set-user-id or set-group-id: the new
  // file belongs to whoever runs the tool.
  const mode_t mode = *existing ? ((*existing)->st_mode & 0777) : 0666;
  const fs::path temporary = temporaryBeside(path);
  // O_EXCL never opens an existing name, and O_NOFOLLOW never follows a link.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Error{describe(path) + ": cannot create the output file: " + systemReason()};
  // open's mode is reduced by the umask, so fchmod restores the old bits on a replaced file only.
  const bool written = writeAll(fd, bytes) && (!*existing || ::fchmod(fd, mode) == 0);
  // errno is saved before close can overwrite it; if writing succeeded, a close failure supplies
  // the reason instead.
  const std::string writeReason = written ? std::string{} : systemReason();
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const std::string reason = written ? systemReason() : writeReason;
    ::unlink(temporary.c_str());
    return Error{describe(path) + ": writing failed: " + reason};
  }
  // rename swaps the target in one step only within one file system, which is why the temporary
  // lies beside it.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = systemReason();
    ::unlink(temporary.c_str());
    return Error{describe(path) + ": cannot replace the file: " + reason};
  }
  return std::nullopt;
}

}  // namespace romlift::pack
