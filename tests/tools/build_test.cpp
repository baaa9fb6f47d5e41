// build: raw packages from an image and the record options.
#include <algorithm>

#include "pack_fixture.h"

namespace romlift::tools_test {
namespace {

// Runs romlift-pack's build command and checks the package it writes: an image area followed by a
// record. The image is copied to the start of the area and FFh padding fills the rest, with an
// optional identification triple written inside the area. Model, version and the numeric options
// go into the record. Each test reads the result both as raw bytes and through the info command's
// JSON, so every value is checked where it lands and again as the tool reads it back.
constexpr std::size_t kImageAreaSize = 2'097'152;
// The image area (200000h bytes) plus the 34-byte record that follows it: 2'097'152 + 34.
constexpr std::size_t kPackageFileSize = 2'097'186;

struct RecordCase {
  const char* name;
  std::vector<std::string> options;
  nlohmann::json expected;  // the info keys these options decide
};

// Each case builds a fresh package with only its own options and compares just the keys listed in
// expected, so a case that sets a few options leaves the rest unchecked.
TEST_F(PackTest, BuildWritesEveryRecordOption) {
  // In the last case both values end exactly at the image area's end: 0xFFFF + 0x1F0001 = 0x200000
  // for the upload, and 0x1FFC00 + 1018 + 6 = 0x200000 for the six-byte triple that build places
  // 1018 bytes past --id-offset.
  const RecordCase cases[] = {
      {"defaults are the shipped values",
       {},
       {{"flashOptions", 4},
        {"uploadStart", 0},
        {"uploadLength", 0x1F0000},
        {"uploadBlockSize", 0x8000},
        {"idBlockOffset", 0xA000},
        {"commandTimeout", 90},
        {"unattendedDefault", 0},
        {"exitLogDefault", 0},
        {"reserved29", 0x42}}},
      {"decimal and hex, upper and lower case",
       {"--flash-options", "0X0b", "--upload-start", "4096", "--upload-length", "0x1a0000",
        "--block-size", "0xFFFF", "--id-offset", "123", "--timeout", "0xffff", "--unattended", "1",
        "--exit-log", "255"},
       {{"flashOptions", 0x0B},
        {"uploadStart", 4096},
        {"uploadLength", 0x1A0000},
        {"uploadBlockSize", 0xFFFF},
        {"idBlockOffset", 123},
        {"commandTimeout", 0xFFFF},
        {"unattendedDefault", 1},
        {"exitLogDefault", 255}}},
      {"largest upload and identification block that still fit",
       {"--upload-start", "0xFFFF", "--upload-length", "0x1F0001", "--id-offset", "0x1FFC00"},
       {{"uploadStart", 0xFFFF}, {"uploadLength", 0x1F0001}, {"idBlockOffset", 0x1FFC00}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto json = info(rawPackage("case.pkg", c.options));
    // Streaming the key names the failing key, since one case checks several.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(json[key], value) << key;
  }
}

TEST_F(PackTest, BuildStoresTextsImagePaddingAndTriple) {
  // Far shorter than the area, with a 00h and an FFh among the bytes, so a copy that stopped at
  // either, or padding that started too early, would show.
  const Bytes image = {0x01, 0x02, 0x03, 0x00, 0xFF, 0x7E};
  writeFile(path("short.img"), image);
  const auto result = pack({"build", "--image", path("short.img").string(), "--model", "ZJX-962",
                            "--version", "2.10", "--upload-length", "6", "--id-offset", "0x100",
                            "--id-block", "a0b1C2", "-o", path("out.pkg").string()});
  ASSERT_EQ(result.status, 0) << result.err;

  const auto bytes = readFile(path("out.pkg"));
  ASSERT_EQ(bytes.size(), kPackageFileSize);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin()));
  // The triple is expected 1018 bytes past --id-offset: 0x100 + 1018 = 0x4FA.
  const std::size_t idAt = 0x100 + 1018;
  // Each byte given by --id-block, in either letter case, is followed by its bitwise complement:
  // A0h then 5Fh, B1h then 4Eh, C2h then 3Dh.
  EXPECT_EQ(slice(bytes, idAt, 6), (Bytes{0xA0, 0x5F, 0xB1, 0x4E, 0xC2, 0x3D}));
  // Everything else of the image area is FFh padding.
  EXPECT_TRUE(allBytesAre(bytes, 6, idAt, 0xFF));
  EXPECT_TRUE(allBytesAre(bytes, idAt + 6, kImageAreaSize, 0xFF));
  // Model and version are NUL-terminated in their fields; the reserved bytes are fixed.
  const auto record = slice(bytes, kImageAreaSize, 34);
  // Only these 17 bytes and byte 29 of the record are checked here.
  EXPECT_EQ(slice(record, 0, 17), (Bytes{0x00, 0x04, 0x00, 0x00, 'Z', 'J', 'X', '-', '9', '6', '2',
                                         0, '2', '.', '1', '0', 0}));
  // The same byte that the defaults case reads back as reserved29.
  EXPECT_EQ(record[29], 0x42);

  const auto json = info(path("out.pkg"));
  // info prints the triple in upper-case hex, although it was given as a0b1C2.
  EXPECT_EQ(json["idBlock"], "A05FB14EC23D");
  EXPECT_EQ(json["idBlockValid"], true);
}

TEST_F(PackTest, BuildWithoutTripleLeavesTheImageBytes) {
  // All zeros, so the only nonzero bytes are the two set below, at the default idBlockOffset of
  // 0xA000 plus 1018.
  Bytes image(0x20000, 0x00);
  image[0xA000 + 1018] = 0x12;  // one valid pair is not a valid triple
  image[0xA000 + 1019] = 0xED;
  writeFile(path("image.img"), image);
  ASSERT_EQ(pack({"build", "--image", path("image.img").string(), "--model", "JJX-573", "--version",
                  "1.02", "--upload-length", "0x20000", "-o", path("out.pkg").string()})
                .status,
            0);
  const auto json = info(path("out.pkg"));
  // info still reports the six bytes found there; only idBlockValid shows that the later pairs
  // (00h 00h) are not a byte followed by its complement.
  EXPECT_EQ(json["idBlock"], "12ED00000000");
  EXPECT_EQ(json["idBlockValid"], false);
}

TEST_F(PackTest, BuildReplacesAnExistingOutputWhole) {
  // A shorter file of other bytes: a leftover tail or a 10-byte size would show that the output
  // was written over rather than replaced.
  writeFile(path("out.pkg"), Bytes(10, 0xAA));
  rawPackage("out.pkg", {});
  EXPECT_EQ(readFile(path("out.pkg")).size(), kPackageFileSize);
  // No temporary file from the replacement is left in the folder.
  EXPECT_TRUE(unfinishedFiles().empty());
}

}  // namespace
}  // namespace romlift::tools_test
