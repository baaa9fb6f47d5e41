// Runs the built romlift-pack on files in a fresh temporary folder and reads what it left.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace romlift::tools_test {

using Bytes = std::vector<std::uint8_t>;

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

class PackTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path path(const std::string& name) const { return folder_ / name; }

  // Runs romlift-pack with these arguments; standard output and error are captured.
  CommandResult pack(const std::vector<std::string>& args) const;
  // Runs any program the same way.
  CommandResult run(const std::filesystem::path& program,
                    const std::vector<std::string>& args) const;

  // info --json, parsed; fails the test when the command fails.
  nlohmann::json info(const std::filesystem::path& file) const;

  // A firmware-like image of `size` bytes, written by romlift-pack synth.
  std::filesystem::path synthImage(const std::string& name, std::size_t size,
                                   std::uint32_t seed) const;

  // A raw package built from a synthetic image with the given extra build arguments.
  std::filesystem::path rawPackage(const std::string& name, const std::vector<std::string>& extra,
                                   const std::string& model = "JJX-573") const;

  // Names in the folder that look like an unfinished output (a write that was not completed).
  std::vector<std::string> unfinishedFiles() const;

  static void writeFile(const std::filesystem::path& file, const Bytes& bytes);
  static Bytes readFile(const std::filesystem::path& file);

 private:
  std::filesystem::path folder_;
};

// `count` bytes from offset `at`.
Bytes slice(const Bytes& bytes, std::size_t at, std::size_t count);
// True when every byte from `from` up to `to` is `value`.
bool allBytesAre(const Bytes& bytes, std::size_t from, std::size_t to, std::uint8_t value);

// The package that the build puts into the program.
std::filesystem::path shippedPackage();
// A small program linked with the embedded package; see embedded_probe.cpp.
std::filesystem::path embeddedProbe();
// The updater program of this build.
std::filesystem::path updaterProgram();

// Expectations shared by every refused command: a non-zero status, one line on standard
// error, and no output file.
void expectRefused(const CommandResult& result, const std::filesystem::path& output);

}  // namespace romlift::tools_test
