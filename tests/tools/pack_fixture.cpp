/*
 * Gives each test a fresh temporary folder and runs built programs through the shell with quoted
 * arguments, capturing the exit status, standard output and standard error in a CommandResult.
 * SetUp creates the folder that path, run and the package helpers write into, and TearDown removes
 * it, so any helper that touches files must be called between them. pack, info, synthImage and
 * rawPackage all go through run: rawPackage first synthesizes an image and then builds a package
 * from it, and info parses the report of info --json. The free helpers cut and check byte ranges,
 * and state what a refused command must look like.
 */
#include "pack_fixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace romlift::tools_test {
namespace fs = std::filesystem;

namespace {

// Wraps text in single quotes for a POSIX shell, so spaces and $ pass through literally; each
// embedded quote closes the run, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened yields an empty string rather than an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Bytes slice(const Bytes& bytes, std::size_t at, std::size_t count) {
  // A range that does not fit gives an empty vector, never a partial one; comparing count with
  // size - at avoids overflowing at + count. For size 10, at 8 and count 3, 3 > 2 gives {}.
  if (at > bytes.size() || count > bytes.size() - at) return {};
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at);
  return Bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
}

bool allBytesAre(const Bytes& bytes, std::size_t from, std::size_t to, std::uint8_t value) {
  // An empty in-bounds range (from == to) counts as true; a reversed or out-of-bounds range is
  // false.
  if (from > to || to > bytes.size()) return false;
  for (std::size_t i = from; i < to; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

fs::path shippedPackage() {
  // These paths come from macros defined by the build at compile time.
  return ROMLIFT_SHIPPED_PACKAGE;
}
fs::path embeddedProbe() {
  return ROMLIFT_EMBEDDED_PROBE;
}
fs::path updaterProgram() {
  return ROMLIFT_UPDATER;
}

void PackTest::SetUp() {
  std::random_device entropy;
  // Two random values in the name make clashes between concurrently running test processes
  // unlikely.
  folder_ = fs::temp_directory_path() /
            ("romlift-tools-" + std::to_string(entropy()) + std::to_string(entropy()));
  fs::create_directories(folder_);
}

void PackTest::TearDown() {
  fs::remove_all(folder_);
}

CommandResult PackTest::run(const fs::path& program, const std::vector<std::string>& args) const {
  // Captured output goes to dot files in the test folder, which are removed after reading so later
  // listings of the folder do not see them.
  const fs::path out = folder_ / ".stdout";
  const fs::path err = folder_ / ".stderr";
  // Appended piece by piece: GCC 12 at -O3 takes `"..." + std::string` for an overlapping copy.
  std::string line = quoted(program.string());
  for (const auto& arg : args) {
    line += ' ';
    line += quoted(arg);
  }
  line += " >";
  line += quoted(out.string());
  line += " 2>";
  line += quoted(err.string());
  // system returns a wait status, so it is decoded with WIFEXITED and WEXITSTATUS; a program ended
  // by a signal is reported as -1.
  const int raw = std::system(line.c_str());
  CommandResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = readText(out);
  result.err = readText(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

CommandResult PackTest::pack(const std::vector<std::string>& args) const {
  return run(ROMLIFT_PACK, args);
}

nlohmann::json PackTest::info(const fs::path& file) const {
  // On failure the test is marked failed but goes on; parsing with exceptions off returns a
  // discarded value for bad output instead of throwing.
  const auto result = pack({"info", file.string(), "--json"});
  EXPECT_EQ(result.status, 0) << result.err;
  return nlohmann::json::parse(result.out, nullptr, false);
}

fs::path PackTest::synthImage(const std::string& name, std::size_t size, std::uint32_t seed) const {
  const auto file = path(name);
  const auto result = pack({"synth", "--size", std::to_string(size), "--seed", std::to_string(seed),
                            "-o", file.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  return file;
}

fs::path PackTest::rawPackage(const std::string& name, const std::vector<std::string>& extra,
                              const std::string& model) const {
  // The whole image area, so every upload that fits the area fits the image.
  const auto image = synthImage(name + ".img", 0x200000, 11);
  std::vector<std::string> args = {"build",   "--image", image.string(),
                                   "--model", model,     "--version",
                                   "1.02",    "-o",      path(name).string()};
  // Extra arguments follow the fixed ones, after -o.
  args.insert(args.end(), extra.begin(), extra.end());
  const auto result = pack(args);
  EXPECT_EQ(result.status, 0) << result.err;
  return path(name);
}

std::vector<std::string> PackTest::unfinishedFiles() const {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder_)) {
    if (item.path().extension() == ".tmp") names.push_back(item.path().filename().string());
  }
  return names;
}

void PackTest::writeFile(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes PackTest::readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expectRefused(const CommandResult& result, const fs::path& output) {
  EXPECT_NE(result.status, 0);
  EXPECT_FALSE(result.err.empty());
  // The empty check above is required: for an empty string find gives npos, and size() - 1 wraps
  // to the same value, so this line alone would pass.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line expected: " << result.err;
  // rfind from position 0 tests only for a prefix.
  EXPECT_EQ(result.err.rfind("romlift-pack: ", 0), 0u) << result.err;
  // Passing an empty path skips the no-output check.
  if (!output.empty()) {
    EXPECT_FALSE(std::filesystem::exists(output)) << output;
  }
}

}  // namespace romlift::tools_test
