#include "pack/file_io.h"

#include <fstream>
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
  std::random_device entropy;
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += std::to_string(entropy());
  name += std::to_string(entropy());
  name += ".tmp";
  return target.parent_path() / name;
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
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    return Error{describe(path) + ": read fewer bytes than the file holds"};
  }
  return bytes;
}

Status writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return Error{describe(path) + ": is a directory"};
  // Write through a symbolic link rather than replacing the link.
  const fs::path target = fs::is_symlink(path, ec) ? fs::weakly_canonical(path, ec) : path;
  const fs::path temporary = temporaryBeside(target);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return Error{describe(path) + ": cannot create the output file"};
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      return Error{describe(path) + ": writing failed"};
    }
  }
  if (fs::exists(target, ec)) {
    fs::permissions(temporary, fs::status(target, ec).permissions(), ec);
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(temporary, ec);
    return Error{describe(path) + ": cannot replace the file: " + reason};
  }
  return std::nullopt;
}

}  // namespace romlift::pack
