// The console program end to end: a family-A update from a compressed package of two entries,
// written into a copy of the program by romlift-pack, on a simulated drive whose
// identification values are those of the second entry. The drive's trace shows the blocks of
// the expanded second entry.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/trace.h"

namespace romlift::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kImageSize = 0x1F0000;
constexpr std::size_t kCheckWord = 0x19FFFA;
constexpr std::uint32_t kBlockSize = 0x8000;
// A place well inside the second entry's stream (it runs from about 882,700 to 1,808,800).
constexpr std::size_t kSecondStreamProbe = 1'300'000;

constexpr const char* kAdministratorLine =
    "Romlift: User is required to have Administrator rights in order to execute the firmware "
    "flash utility successfully.";

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Bytes readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ConsoleUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device entropy;
    folder_ = fs::temp_directory_path() /
              ("romlift-console-" + std::to_string(entropy()) + std::to_string(entropy()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path path(const std::string& name) const { return folder_ / name; }

  // Runs `program` with `args` in the test's folder, standard input from `input`; returns the
  // exit status. Output goes to "<log>.out" and "<log>.err".
  int run(const fs::path& program, const std::vector<std::string>& args, const std::string& log,
          const std::string& input = {}) const {
    std::ofstream(path(log + ".in")) << input;
    // Appended piece by piece: GCC 12 at -O3 takes `"..." + std::string` for an overlapping copy.
    std::string line = "cd ";
    line += quoted(folder_.string());
    line += " && ";
    line += quoted(program.string());
    for (const auto& arg : args) {
      line += ' ';
      line += quoted(arg);
    }
    for (const auto& [redirect, name] : {std::pair{" <", ".in"}, {" >", ".out"}, {" 2>", ".err"}}) {
      line += redirect;
      line += quoted(log + name);
    }
    const int raw = std::system(line.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  int pack(const std::vector<std::string>& args, const std::string& log) const {
    return run(ROMLIFT_PACK, args, log);
  }

  // Two synthetic images, compressed into a family-A package whose second entry fits the
  // drive of writeScenario, and a copy of the program carrying that package. `damage` bytes of
  // the second entry's stream are overwritten before the package goes into the program.
  void buildProgram(std::size_t damage = 0) {
    for (const auto& [name, seed] : {std::pair{"first.img", "41"}, std::pair{"second.img", "42"}}) {
      ASSERT_EQ(pack({"synth", "--size", std::to_string(kImageSize), "--seed", seed, "-o", name},
                     "synth"),
                0)
          << readText(path("synth.err"));
    }
    ASSERT_EQ(pack({"compress", "--entry", "first.img:21436A:\\FW\\ZJ03.BIN", "--entry",
                    "second.img:12345B:\\FW\\ZJ04.BIN", "--model", "ZJX-962", "--version", "1.04",
                    "--fix-checksum", "-o", "two.pkg"},
                   "compress"),
              0)
        << readText(path("compress.err"));
    ASSERT_EQ(pack({"expand", "two.pkg", "--entry", "2", "-o", "second.expanded"}, "expand"), 0)
        << readText(path("expand.err"));
    if (damage != 0) damageSecondStream(damage);
    fs::copy_file(ROMLIFT_PROGRAM, path("romlift"));
    ASSERT_EQ(pack({"embed", "two.pkg", "romlift"}, "embed"), 0) << readText(path("embed.err"));
  }

  // A ZJX-962 drive at 1.01 whose identification values are those of the second entry.
  void writeScenario() const {
    const nlohmann::json drive = {{"target", 0},
                                  {"vendor", "KTV"},
                                  {"product", "DVDRW ZJX-962"},
                                  {"revision", "1.01"},
                                  {"familyChar", "1"},
                                  {"vendorQuery", true},
                                  {"vendorProbe", true},
                                  {"block7Triple", "12ED34CB5BA4"},
                                  {"unitAttentions", 2},
                                  {"revisionAfterFlash", "1.04"}};
    const nlohmann::json scenario = {
        {"virtualTime", true},
        {"trace", "trace.jsonl"},
        {"flashDump", "flash"},
        {"adapters", nlohmann::json::array({{{"devices", nlohmann::json::array({drive})}}})}};
    std::ofstream(path("scenario.json")) << scenario.dump(2);
  }

 private:
  // A pattern that no well-formed stream holds, from kSecondStreamProbe on.
  void damageSecondStream(std::size_t count) {
    Bytes package = readFile(path("two.pkg"));
    ASSERT_LT(kSecondStreamProbe + count, package.size());
    for (std::size_t i = 0; i < count; ++i) {
      package[kSecondStreamProbe + i] = static_cast<std::uint8_t>(i * 37);
    }
    std::ofstream(path("two.pkg"), std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()),
               static_cast<std::streamsize>(package.size()));
  }

  fs::path folder_;
};

TEST_F(ConsoleUpdate, FamilyAFromACompressedPackageSendsTheDrivesExpandedEntry) {
  buildProgram();
  writeScenario();

  // Yes to the administrator question, Update, Yes to the restart question.
  const int status =
      run(path("romlift"), {"--simulate=scenario.json", "/lfo"}, "romlift", "y\nu\ny\n");
  const std::string out = readText(path("romlift.out"));
  EXPECT_EQ(status, 3010 % 256) << out << readText(path("romlift.err"));
  EXPECT_EQ(readText(path("outfile")), "3010 \n");
  EXPECT_NE(out.find("Restart requested"), std::string::npos) << out;

  // The expanded entry is the second image, with its check word balanced.
  const Bytes expanded = readFile(path("second.expanded"));
  Bytes second = readFile(path("second.img"));
  ASSERT_EQ(expanded.size(), kImageSize);
  second[kCheckWord] = expanded[kCheckWord];
  second[kCheckWord + 1] = expanded[kCheckWord + 1];
  EXPECT_TRUE(second == expanded);

  std::vector<std::string> blocks;
  std::ifstream trace(path("trace.jsonl"));
  for (std::string line; std::getline(trace, line);) {
    const auto entry = nlohmann::json::parse(line);
    if (entry["req"] != "exec") continue;
    const auto cdb = entry["cdb"].get<std::string>();
    if (cdb.starts_with("F30F82")) {
      blocks.push_back(cdb + " " + entry["crc32"].get<std::string>());
    }
  }
  std::vector<std::string> expected;
  char cdb[32];
  for (std::uint32_t address = 0; address < kImageSize; address += kBlockSize) {
    std::snprintf(cdb, sizeof cdb, "F30F8200%08X80000000", address);
    expected.push_back(std::string(cdb) + " " +
                       sim::crc32Hex(std::span(expanded).subspan(address, kBlockSize)));
  }
  EXPECT_EQ(blocks, expected);

  const Bytes programmed = readFile(path("flash") / "ha0-t0-pf-04.bin");
  EXPECT_TRUE(programmed == expanded);
}

struct QuietCase {
  const char* name;
  std::size_t damage;  // bytes of the drive's stream overwritten
  int exitCode;
  std::vector<std::string> errorLines;
};

class UnattendedCompressed : public ConsoleUpdate,
                             public ::testing::WithParamInterface<QuietCase> {};

// The expansion makes a progress step per 4 KiB and, for a damaged stream, a text per bad code
// table: none of it reaches the terminal, so standard error holds the box lines alone.
TEST_P(UnattendedCompressed, StandardErrorHoldsTheBoxLinesAndNothingElse) {
  const QuietCase& c = GetParam();
  buildProgram(c.damage);
  writeScenario();
  const int status = run(path("romlift"), {"--simulate=scenario.json", "/s"}, "quiet");
  const std::string out = readText(path("quiet.out"));
  const std::string err = readText(path("quiet.err"));
  EXPECT_EQ(status, c.exitCode % 256) << err;
  std::string expected;
  for (const auto& line : c.errorLines) expected += line + "\n";
  EXPECT_EQ(err, expected);
  EXPECT_EQ(out.find("Bad table"), std::string::npos) << out.substr(0, 400);
  EXPECT_EQ(out.find(".."), std::string::npos) << out.substr(0, 400);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UnattendedCompressed,
    ::testing::Values(QuietCase{"sound",
                                0,
                                3010,
                                {kAdministratorLine,
                                 "Romlift: Update Successful. Please re-boot your computer and "
                                 "that all unsaved data should be saved before rebooting the "
                                 "system."}},
                      QuietCase{"damaged", 4096, 10, {kAdministratorLine, "Checksum error!"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace romlift::test
