// embed and extract: a built program takes another package without a rebuild, and gives its
// package back; files where the package's place is unclear are refused untouched.
#include <cstdlib>
#include <filesystem>

#include "pack_fixture.h"

namespace romlift::tools_test {
namespace {

namespace fs = std::filesystem;

// Exercises embed and extract on programs that hold a package after a six-byte marker. The
// programs are a built probe that reads its own embedded package, synthetic byte strings with
// zero, one or two possible places, and signed and unsigned Windows programs. A place is a marker
// with at least a whole package's bytes behind it. Both commands act only when exactly one place
// exists; otherwise the program must stay unchanged and no output may appear. Package files are
// 2'097'186 bytes: the image area plus its 34-byte record.
constexpr std::size_t kPackageFileSize = 2'097'186;
// The marker the tool looks for in a program; a package to embed may not contain it.
const Bytes kMarker = {'[', '[', '[', '-', '-', '>'};

// Joins byte strings in order, to lay out test programs.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(PackTest, EmbeddedPackageIsWhatTheProgramSees) {
  const auto program = path("probe");
  // A copy, so embedding leaves alone the probe that other tests use.
  fs::copy_file(embeddedProbe(), program);
  // Model ZJX-962 and flashOptions 0x31 are what the probe should print after embedding.
  const auto package = rawPackage("other.pkg", {"--flash-options", "0x31"}, "ZJX-962");

  const auto embedded = pack({"embed", package.string(), program.string()});
  ASSERT_EQ(embedded.status, 0) << embedded.err;
  const auto probe = run(program, {});
  ASSERT_EQ(probe.status, 0) << probe.err;  // still a runnable program
  // The probe prints flashOptions before and after setting bit 08h in memory: 0x31 | 0x08 = 0x39,
  // so the second value shows the embedded data can be written in place.
  EXPECT_EQ(probe.out, "ZJX-962 31 39\n");

  const auto extracted = path("back.pkg");
  ASSERT_EQ(pack({"extract", program.string(), "-o", extracted.string()}).status, 0);
  // The probe's change lived only in its memory, so extract returns the package byte for byte.
  EXPECT_EQ(readFile(extracted), readFile(package));
  // Embed replaces the package in place, so the program neither grows nor shrinks.
  EXPECT_EQ(readFile(program).size(), readFile(embeddedProbe()).size());
  EXPECT_TRUE(unfinishedFiles().empty());
}

TEST_F(PackTest, UnclearProgramsAreRefusedAndLeftAlone) {
  // Package-sized filler, so the first case has enough bytes but no marker.
  const Bytes package(kPackageFileSize, 0x11);
  const Bytes code(4096, 0x90);
  struct Case {
    const char* name;
    Bytes program;
  };
  // In the second case the marker has only 4096 bytes behind it, fewer than a package; in the
  // third, each of two markers has a full package behind it.
  const Case cases[] = {
      {"no marker at all", concat({code, package, code})},
      {"a marker without room for a package behind it", concat({code, kMarker, code})},
      {"two places for a package", concat({code, kMarker, package, kMarker, package})},
  };
  writeFile(path("new.pkg"), Bytes(kPackageFileSize, 0x22));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("program"), c.program);
    expectRefused(pack({"extract", path("program").string(), "-o", path("out.pkg").string()}),
                  path("out.pkg"));
    // Embed writes into the program itself, so no separate output path is given.
    expectRefused(pack({"embed", path("new.pkg").string(), path("program").string()}), {});
    // Both refusals leave the program byte for byte as it was.
    EXPECT_EQ(readFile(path("program")), c.program);
  }
}

TEST_F(PackTest, MarkerTooCloseToTheEndIsNoPlace) {
  const Bytes package(kPackageFileSize, 0x33);
  // The second marker has only 100 bytes behind it, so it is no place, and the first marker's
  // package is the only one.
  writeFile(path("program"), concat({kMarker, package, kMarker, Bytes(100, 0)}));
  ASSERT_EQ(pack({"extract", path("program").string(), "-o", path("out.pkg").string()}).status, 0);
  EXPECT_EQ(readFile(path("out.pkg")), package);
}

TEST_F(PackTest, EmbedRefusesPackagesThatWouldMakeTheProgramUnclear) {
  const auto program = path("probe");
  fs::copy_file(embeddedProbe(), program);
  const auto before = readFile(program);

  Bytes withMarker(kPackageFileSize, 0x44);
  // Embedding this would put a second marker into the program.
  std::copy(kMarker.begin(), kMarker.end(), withMarker.begin() + 1000);
  writeFile(path("marker.pkg"), withMarker);
  expectRefused(pack({"embed", path("marker.pkg").string(), program.string()}), {});

  // One byte short of a package.
  writeFile(path("short.pkg"), Bytes(kPackageFileSize - 1, 0x44));
  expectRefused(pack({"embed", path("short.pkg").string(), program.string()}), {});

  EXPECT_EQ(readFile(program), before);
  EXPECT_TRUE(unfinishedFiles().empty());
}

// A signed Windows program, 32-bit as shipped and 64-bit, is refused untouched: any byte embed
// changed would break its signature. The same program unsigned takes the package and can be
// signed after that.
TEST_F(PackTest, SignedWindowsProgramIsRefusedAndSigningAfterEmbeddingHolds) {
  // Skips unless both signing tools are found on PATH.
  for (const char* tool : {"osslsigncode", "openssl"}) {
    if (std::system(("command -v " + std::string(tool) + " > /dev/null").c_str()) != 0) {
      GTEST_SKIP() << tool << " is not installed (scripts/setup-debian.sh installs it)";
    }
  }
  // Paths to the two probe programs, fixed at build time; if either is empty, the test is skipped.
  const std::pair<const char*, fs::path> programs[] = {{"PE32", ROMLIFT_WINDOWS_PROBE_PE32},
                                                       {"PE32+", ROMLIFT_WINDOWS_PROBE_PE32_PLUS}};
  for (const auto& [kind, probe] : programs) {
    if (probe.empty()) {
      GTEST_SKIP() << "no " << kind << " program: MinGW-w64 makes it "
                   << "(scripts/setup-debian.sh installs it)";
    }
  }
  const auto key = path("key.pem");
  const auto cert = path("cert.pem");
  // A throwaway self-signed key and certificate; verify trusts it through -CAfile.
  const auto made =
      run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                      "/CN=Romlift test signer", "-keyout", key.string(), "-out", cert.string()});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto sign = [&](const fs::path& in, const fs::path& out) {
    return run("osslsigncode", {"sign", "-certs", cert.string(), "-key", key.string(), "-in",
                                in.string(), "-out", out.string()});
  };
  const auto verify = [&](const fs::path& program) {
    return run("osslsigncode", {"verify", "-CAfile", cert.string(), "-in", program.string()});
  };
  const auto package = rawPackage("other.pkg", {}, "ZJX-962");

  for (const auto& [kind, probe] : programs) {
    SCOPED_TRACE(kind);
    const auto unsigned_ = path("unsigned.exe");
    const auto signed_ = path("signed.exe");
    // Clears the previous kind's files, because copy_file with default options fails when the
    // target exists.
    fs::remove(unsigned_);
    fs::remove(signed_);
    fs::copy_file(probe, unsigned_);
    ASSERT_EQ(sign(unsigned_, signed_).status, 0);
    const auto before = readFile(signed_);

    const auto refused = pack({"embed", package.string(), signed_.string()});
    expectRefused(refused, {});
    EXPECT_NE(refused.err.find("is signed; embedding would break its signature"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("Embed into the unsigned program, then sign the result"),
              std::string::npos)
        << refused.err;
    // The refused signed file is unchanged, and its signature still verifies.
    EXPECT_EQ(readFile(signed_), before);
    EXPECT_EQ(verify(signed_).status, 0);

    const auto embedded = pack({"embed", package.string(), unsigned_.string()});
    ASSERT_EQ(embedded.status, 0) << embedded.err;
    fs::remove(signed_);
    // Signs the program that now holds the package, producing a fresh signed.exe.
    ASSERT_EQ(sign(unsigned_, signed_).status, 0);
    const auto verified = verify(signed_);
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    // info still finds the package inside the signed program.
    EXPECT_EQ(info(signed_)["modelName"], "ZJX-962");
  }
  EXPECT_TRUE(unfinishedFiles().empty());
}

}  // namespace
}  // namespace romlift::tools_test
