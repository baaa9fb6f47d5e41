/*
 * Finds a package either as a whole file of kPackageFileSize bytes or behind the marker in a built
 * program. packagePlaces lists every marker that has a whole package's room after it. loadProgram
 * and loadPackage accept a program only when exactly one such place exists. loadPackage checks for
 * the package-file size before it searches at all.
 */
#include "pack/package_source.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "package/layout.h"

namespace romlift::pack {
namespace {

// Spelled out byte by byte: the only copy of the marker text in the project's sources is the
// one in front of the program's package, so that a program holds it exactly once.
constexpr std::array<std::uint8_t, package::kMarkerSize> kMarker = {0x5B, 0x5B, 0x5B,
                                                                    0x2D, 0x2D, 0x3E};

// Programs are a few megabytes; this only stops a mistyped path from filling the memory.
constexpr std::size_t kMaxProgramSize = std::size_t{512} << 20;

}  // namespace

std::vector<std::size_t> packagePlaces(std::span<const std::uint8_t> program) {
  std::vector<std::size_t> places;
  const std::boyer_moore_horspool_searcher searcher(kMarker.begin(), kMarker.end());
  auto from = program.begin();
  while (true) {
    // The Horspool searcher finds the next marker; starting the next search one byte past a match
    // also finds markers that overlap.
    const auto found = std::search(from, program.end(), searcher);
    if (found == program.end()) break;
    const auto area = static_cast<std::size_t>(found - program.begin()) + package::kMarkerSize;
    // A match lies at least kMarkerSize bytes before the end, so area never exceeds the size and
    // the subtraction cannot wrap. For example, 1000 bytes with a marker at 100 give area 106 and
    // 894 bytes of room to compare with kPackageFileSize.
    if (program.size() - area >= package::kPackageFileSize) places.push_back(area);
    from = found + 1;
  }
  return places;
}

namespace {

std::string ambiguous(const std::filesystem::path& path, std::size_t count) {
  return path.string() + ": the package marker stands in " + std::to_string(count) +
         " places; cannot tell which one is the package";
}

}  // namespace

Result<ProgramFile> loadProgram(const std::filesystem::path& path) {
  auto bytes = readFile(path, kMaxProgramSize);
  if (!bytes.ok()) return Error{bytes.error()};
  const auto places = packagePlaces(*bytes);
  if (places.empty()) {
    return Error{path.string() + ": no package marker with a whole package behind it"};
  }
  // Two or more places are refused instead of one being picked.
  if (places.size() > 1) return Error{ambiguous(path, places.size())};
  return ProgramFile{std::move(*bytes), places.front()};
}

Result<Bytes> loadPackageFile(const std::filesystem::path& path) {
  auto bytes = readFile(path, kMaxProgramSize);
  if (!bytes.ok()) return Error{bytes.error()};
  if (bytes->size() != package::kPackageFileSize) {
    return Error{path.string() + ": " + std::to_string(bytes->size()) +
                 " bytes; a package file (image area and record) is " +
                 std::to_string(package::kPackageFileSize) + " bytes"};
  }
  return bytes;
}

Result<FoundPackage> loadPackage(const std::filesystem::path& path) {
  auto bytes = readFile(path, kMaxProgramSize);
  if (!bytes.ok()) return Error{bytes.error()};
  // A file of exactly the package size is taken whole, with no program offset, even if a marker
  // happens to stand in it.
  if (bytes->size() == package::kPackageFileSize) return FoundPackage{std::move(*bytes), {}};
  const auto places = packagePlaces(*bytes);
  if (places.empty()) {
    return Error{path.string() + ": neither a package file (" +
                 std::to_string(package::kPackageFileSize) +
                 " bytes) nor a program with a package behind its marker"};
  }
  if (places.size() > 1) return Error{ambiguous(path, places.size())};
  // Only the kPackageFileSize bytes behind the marker are copied; anything after them in the
  // program is left out.
  const auto begin = bytes->begin() + static_cast<std::ptrdiff_t>(places.front());
  return FoundPackage{Bytes(begin, begin + static_cast<std::ptrdiff_t>(package::kPackageFileSize)),
                      places.front()};
}

}  // namespace romlift::pack
