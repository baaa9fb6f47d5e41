// Bad input of every kind gets one line on standard error, a non-zero status, and no output
// file; an output that existed before is left exactly as it was.
#include <algorithm>

#include "pack_fixture.h"

namespace romlift::tools_test {
namespace {

// The image area, 0x200000 bytes; big.img is one byte past it.
constexpr std::size_t kImageAreaSize = 2'097'152;
// short.pkg is one byte under this size, and both info and expand must refuse it.
constexpr std::size_t kPackageFileSize = 2'097'186;

class BadInputTest : public PackTest {
 protected:
  void SetUp() override {
    PackTest::SetUp();
    // The patterned contents keep these images from being uniform, unlike ff.img and zero.img,
    // which the cases expect to be refused as all FFh or all 00h.
    Bytes small(0x1000);
    for (std::size_t i = 0; i < small.size(); ++i) small[i] = static_cast<std::uint8_t>(i * 7);
    writeFile(path("small.img"), small);
    // full.img is the image in the build baseline, so each build case is refused only for the
    // argument it changes.
    Bytes full(0x1F0000);
    for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i * 13);
    writeFile(path("full.img"), full);
    writeFile(path("empty.img"), Bytes{});
    writeFile(path("ff.img"), Bytes(0x1F0000, 0xFF));
    writeFile(path("zero.img"), Bytes(kImageAreaSize, 0x00));
    writeFile(path("big.img"), Bytes(kImageAreaSize + 1, 0x5A));
    // tagged.img starts with a fixed text and stands for an image that looks compressed.
    Bytes tagged(0x1000, 0x00);
    const std::string tag = "KTV ZJX962 QZ ";
    std::copy(tag.begin(), tag.end(), tagged.begin());
    writeFile(path("tagged.img"), tagged);
    writeFile(path("short.pkg"), Bytes(kPackageFileSize - 1, 0x00));
    std::filesystem::create_directory(path("folder"));
    // raw.pkg and one.pkg are what the expand, extract and info cases read. one.pkg has a single
    // entry, so asking for entry 2 or 3 goes out of range.
    rawPackage("raw.pkg", {"--id-block", "123456"});
    // ASSERT ends the test in SetUp when one.pkg cannot be built, since later cases read it.
    ASSERT_EQ(pack({"compress", "--entry", path("small.img").string() + ":123456:AB01", "--model",
                    "ZJX-962", "--version", "1.01", "--upload-length", "0x1000", "-o",
                    path("one.pkg").string()})
                  .status,
              0);
  }

  // Replaces {name} with the path of that file in the test's folder.
  std::vector<std::string> expand(const std::vector<std::string>& args) const {
    std::vector<std::string> out;
    for (auto arg : args) {
      // Each pass replaces the first remaining brace pair and searches again from the front,
      // because the string's length has changed. For example, "{small.img}:123456:AB01" becomes
      // that file's path followed by ":123456:AB01".
      for (auto open = arg.find('{'); open != std::string::npos; open = arg.find('{')) {
        const auto close = arg.find('}', open);
        arg.replace(open, close - open + 1, path(arg.substr(open + 1, close - open - 1)).string());
      }
      out.push_back(arg);
    }
    return out;
  }
};

// One row of the table-driven test; its name is shown through SCOPED_TRACE when the row fails.
struct BadCase {
  const char* name;
  std::vector<std::string> args;  // the output, where there is one, is {out}
};

// The build baseline writes full.img as JJX-573 version 1.02 to {out}; each case's options are
// appended after it.
std::vector<std::string> build(std::vector<std::string> extra) {
  std::vector<std::string> args = {"build",     "--image", "{full.img}", "--model", "JJX-573",
                                   "--version", "1.02",    "-o",         "{out}"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// An upload that small.img holds, so each case is refused for what it names.
std::vector<std::string> compress(std::vector<std::string> extra) {
  // The compress baseline carries no --entry, so each case supplies its own.
  std::vector<std::string> args = {"compress",        "--model", "ZJX-962", "--version", "1.01",
                                   "--upload-length", "0x1000",  "-o",      "{out}"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// A package the program could not flash whole, or would refuse, is never built; the line says
// what to set.
TEST_F(BadInputTest, RefusalsSayWhatToChange) {
  // Pairs each command with texts its error line must contain; every case must also be refused
  // with no output file.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"build", "--image", "{small.img}", "--model", "JJX-573", "--version", "1.02", "-o",
        "{out}"},
       {"4096 bytes", "--upload-length", "001000h"}},
      {{"build", "--image", "{full.img}", "--model", "jjx-573", "--version", "1.02", "-o", "{out}"},
       {"\"jjx-573\"", "exact case", "JJX-573", "ZJX-962"}},
      {{"compress", "--entry", "{small.img}:123456:AB01", "--model", "ZJX-962", "--version", "1.01",
        "-o", "{out}"},
       {"small.img: 4096 bytes", "--upload-length", "001000h"}},
      // The second entry is the short one; the start counts.
      {{"compress", "--entry", "{full.img}:123456:AB01", "--entry", "{small.img}:123457:AB02",
        "--upload-start", "0x800", "--upload-length", "0x1000", "--model", "ZJX-962", "--version",
        "1.01", "-o", "{out}"},
       {"small.img: 4096 bytes", "(6144)", "--upload-length", "000800h"}},
      {{"expand", "{one.pkg}", "--entry", "2", "-o", "{out}"}, {"past the last entry"}},
      // A mistyped subcommand is named, with the ones there are.
      {{"infoo", "{one.pkg}"}, {"unknown subcommand \"infoo\"", "info, build, compress"}},
  };
  // Each listed text must appear somewhere in the error output, in any order.
  for (const auto& [args, said] : cases) {
    const auto result = pack(expand(args));
    expectRefused(result, path("out"));
    for (const std::string& text : said) {
      EXPECT_NE(result.err.find(text), std::string::npos) << text << " in " << result.err;
    }
  }
}

TEST_F(BadInputTest, RefusedWithOneLineAndNoOutput) {
  const BadCase cases[] = {
      {"build: missing image",
       {"build", "--image", "{nothing.img}", "--model", "JJX-573", "--version", "1.02", "-o",
        "{out}"}},
      {"build: image larger than the area",
       {"build", "--image", "{big.img}", "--model", "JJX-573", "--version", "1.02", "-o", "{out}"}},
      {"build: image that looks compressed",
       {"build", "--image", "{tagged.img}", "--model", "JJX-573", "--version", "1.02", "-o",
        "{out}"}},
      {"build: image is a folder",
       {"build", "--image", "{folder}", "--model", "JJX-573", "--version", "1.02", "-o", "{out}"}},
      {"build: empty image", build({"--image", "{empty.img}"})},
      {"build: image of FFh throughout", build({"--image", "{ff.img}"})},
      {"build: image of 00h throughout", build({"--image", "{zero.img}"})},
      {"build: no model", {"build", "--image", "{full.img}", "--version", "1.02", "-o", "{out}"}},
      {"build: image shorter than the upload",
       {"build", "--image", "{small.img}", "--model", "JJX-573", "--version", "1.02", "-o",
        "{out}"}},
      {"build: model outside the model table",
       {"build", "--image", "{full.img}", "--model", "XYZ-999", "--version", "1.02", "-o",
        "{out}"}},
      {"build: model in another case",
       {"build", "--image", "{full.img}", "--model", "jjx-573", "--version", "1.02", "-o",
        "{out}"}},
      {"build: model of 8 characters", build({"--model", "JJX-5730"})},
      {"build: version of 3 characters", build({"--version", "1.2"})},
      {"build: version of 5 characters", build({"--version", "1.002"})},
      {"build: unknown option", build({"--colour", "red"})},
      {"build: flash options past a byte", build({"--flash-options", "0x100"})},
      {"build: negative number", build({"--upload-start", "-1"})},
      {"build: number with trailing text", build({"--timeout", "90s"})},
      {"build: bare 0x", build({"--timeout", "0x"})},
      {"build: number past 32 bits", build({"--upload-length", "0x100000000"})},
      {"build: empty upload block", build({"--block-size", "0"})},
      {"build: upload past the area",
       build({"--upload-start", "1", "--upload-length", "0x200000"})},
      {"build: identification block past the area", build({"--id-offset", "0x1FFC01"})},
      {"build: triple of five digits", build({"--id-block", "12345"})},
      {"build: triple with a non-hex digit", build({"--id-block", "12345G"})},
      {"compress: no entry", compress({})},
      {"compress: entry without triple", compress({"--entry", "{small.img}:AB01"})},
      {"compress: entry with a short triple", compress({"--entry", "{small.img}:12345:AB01"})},
      {"compress: name without revision digits",
       compress({"--entry", "{small.img}:123456:\\FW\\ABCD"})},
      {"compress: name of 17 characters",
       compress({"--entry", "{small.img}:123456:AB01AAAAAAAAAAAAA"})},
      {"compress: three entries",
       compress({"--entry", "{small.img}:123456:AB01", "--entry", "{small.img}:123457:AB01",
                 "--entry", "{small.img}:123458:AB01"})},
      {"compress: the same triple twice",
       compress({"--entry", "{small.img}:123456:AB01", "--entry", "{small.img}:123456:AB02"})},
      {"compress: image larger than the area", compress({"--entry", "{big.img}:123456:AB01"})},
      {"compress: empty image", compress({"--entry", "{empty.img}:123456:AB01"})},
      {"compress: image of 00h throughout", compress({"--entry", "{zero.img}:123456:AB01"})},
      {"compress: image of FFh throughout, check word balanced",
       compress({"--entry", "{ff.img}:123456:AB01", "--fix-checksum"})},
      {"compress: a model that takes its image as it stands",
       compress({"--entry", "{small.img}:123456:AB01", "--model", "JJX-573"})},
      {"compress: missing image", compress({"--entry", "{nothing.img}:123456:AB01"})},
      {"compress: check word past a short image",
       compress({"--entry", "{small.img}:123456:AB01", "--fix-checksum"})},
      {"expand: a raw package", {"expand", "{raw.pkg}", "--entry", "1", "-o", "{out}"}},
      {"expand: entry 2 of a one-entry package",
       {"expand", "{one.pkg}", "--entry", "2", "-o", "{out}"}},
      {"expand: entry 3", {"expand", "{one.pkg}", "--entry", "3", "-o", "{out}"}},
      {"expand: not a package", {"expand", "{short.pkg}", "--entry", "1", "-o", "{out}"}},
      {"extract: a package file is no program", {"extract", "{raw.pkg}", "-o", "{out}"}},
      {"extract: missing program", {"extract", "{nothing}", "-o", "{out}"}},
      {"info: one byte short", {"info", "{short.pkg}"}},
      {"info: missing file", {"info", "{nothing}", "--json"}},
      {"info: a folder", {"info", "{folder}"}},
      {"no subcommand", {}},
      {"unknown subcommand", {"pack", "{raw.pkg}"}},
  };
  // Besides being refused, every case must print nothing on standard output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = pack(expand(c.args));
    expectRefused(result, path("out"));
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // After all the cases, the folder must hold no unfinished output files.
  EXPECT_TRUE(unfinishedFiles().empty());
}

TEST_F(BadInputTest, FailedCommandLeavesAnOldOutputAlone) {
  const Bytes old = {'o', 'l', 'd'};
  writeFile(path("out"), old);
  // A triple of non-hex text makes build fail, and out keeps the three bytes written just before.
  const auto result = pack(expand(build({"--id-block", "xyz"})));
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(readFile(path("out")), old);

  // An extract from 100 bytes of 90h fails too, and out is still left untouched.
  writeFile(path("program"), Bytes(100, 0x90));
  EXPECT_NE(pack(expand({"extract", "{program}", "-o", "{out}"})).status, 0);
  EXPECT_EQ(readFile(path("out")), old);
  EXPECT_TRUE(unfinishedFiles().empty());
}

TEST_F(BadInputTest, OutputThatCannotBeWrittenIsReported) {
  // The output's parent folder does not exist, so expectRefused is given that missing folder
  // rather than out.
  const auto result = pack(expand({"build", "--image", "{small.img}", "--model", "JJX-573",
                                   "--version", "1.02", "-o", "{nothing}/deeper/out"}));
  expectRefused(result, path("nothing"));
  const auto intoFolder = pack(expand({"build", "--image", "{small.img}", "--model", "JJX-573",
                                       "--version", "1.02", "-o", "{folder}"}));
  // An output path that names a folder is refused as well, and the folder must still be a folder
  // afterwards.
  expectRefused(intoFolder, {});
  EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
}

TEST_F(BadInputTest, HelpIsNoError) {
  // --help on a subcommand succeeds, prints usage that mentions --id-block on standard output, and
  // writes nothing to standard error.
  const auto result = pack({"build", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("--id-block"), std::string::npos);
  EXPECT_TRUE(result.err.empty());
}

}  // namespace
}  // namespace romlift::tools_test
