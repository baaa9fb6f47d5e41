// compress and expand: entries made by the tool come back byte for byte through the program's
// own lookup and decoder; info reports what the program would see.
#include <algorithm>

#include "pack_fixture.h"

namespace romlift::tools_test {
namespace {

// Runs compress, info and expand end to end: packages made from synthetic images are read back
// through info's JSON and text and through expand, and their raw bytes are compared with the
// expected layout. Each entry starts with a 48-byte header. It holds a 14-byte tag, the six-byte
// triple at 14, big-endian original and compressed sizes at 20 and 26, and an inverted 16-byte
// name at 32. The compressed data follows, with the next entry right after it. The helpers here
// recompute the 16-bit check and the name field independently, and damaged packages are made by
// editing good ones byte by byte.
constexpr std::size_t kImageAreaSize = 2'097'152;
// Offset of the last 16-bit word that the check covers; words are summed up to and including this
// one.
constexpr std::size_t kCheckWordAt = 0x19FFFA;

// Reads a big-endian 32-bit value, as the header's size fields are stored: bytes 00 01 00 00 give
// 0x10000.
std::uint32_t be32(const Bytes& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// Sums big-endian 16-bit words from offset 0 through the word at kCheckWordAt and keeps the low 16
// bits; a balanced image gives 0. A shorter image is summed up to its last whole word, dropping an
// odd trailing byte, and words after kCheckWordAt are never counted.
std::uint16_t checkSum(const Bytes& image) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i <= kCheckWordAt && i + 1 < image.size(); i += 2) {
    sum += std::uint32_t{image[i]} << 8 | image[i + 1];
  }
  return static_cast<std::uint16_t>(sum);
}

// Builds a name field the way the header stores it: each character with its bits inverted, and the
// unused rest FFh, which is an inverted NUL. For "AB" the field starts BEh BDh, followed by 14
// bytes of FFh.
Bytes inverted(const std::string& text) {
  Bytes field(16, 0xFF);
  for (std::size_t i = 0; i < text.size(); ++i) {
    field[i] = static_cast<std::uint8_t>(~static_cast<std::uint8_t>(text[i]));
  }
  return field;
}

TEST_F(PackTest, TwoEntriesComeBackAsTheyWent) {
  const auto first = synthImage("first.img", 0x10000, 21);
  const auto second = synthImage("second.img", 0x9001, 22);
  const auto package = path("two.pkg");
  // Each --entry takes the form image:triple:name; the first name carries a folder part that info
  // later drops.
  const auto result =
      pack({"compress", "--entry", first.string() + ":123456:\\FW\\JX05.BIN", "--entry",
            second.string() + ":A0B1C2:AB17", "--model", "ZJX-962", "--version", "1.05",
            "--upload-length", "0x9000", "-o", package.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Neither image carries a balanced check word: the tool warns, once per entry, and still
  // writes the package.
  EXPECT_NE(result.err.find("entry 1 does not pass the 16-bit check"), std::string::npos);
  EXPECT_NE(result.err.find("entry 2 does not pass the 16-bit check"), std::string::npos);

  const auto bytes = readFile(package);
  const Bytes tag = {'K', 'T', 'V', ' ', 'Z', 'J', 'X', '9', '6', '2', ' ', 'Q', 'Z', ' '};
  EXPECT_EQ(slice(bytes, 0, 14), tag);
  // Each byte of the triple 123456 is followed by its complement.
  EXPECT_EQ(slice(bytes, 14, 6), (Bytes{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}));
  EXPECT_EQ(be32(bytes, 20), 0x10000u);
  EXPECT_EQ(slice(bytes, 32, 16), inverted("\\FW\\JX05.BIN"));
  // The second header starts right after the first entry's data: 48 header bytes plus the compSize
  // stored at 26.
  const std::size_t secondAt = 48 + be32(bytes, 26);
  EXPECT_EQ(slice(bytes, secondAt + 14, 6), (Bytes{0xA0, 0x5F, 0xB1, 0x4E, 0xC2, 0x3D}));
  EXPECT_EQ(be32(bytes, secondAt + 20), 0x9001u);
  // End of the second entry's data; everything from here to the end of the image area must be FFh
  // padding.
  const std::size_t end = secondAt + 48 + be32(bytes, secondAt + 26);
  EXPECT_TRUE(allBytesAre(bytes, end, kImageAreaSize, 0xFF));

  const auto json = info(package);
  EXPECT_EQ(json["form"], "compressed");
  EXPECT_EQ(json["modelName"], "ZJX-962");
  EXPECT_EQ(json["idBlock"], "");  // the entries carry the triples, not an idBlock
  ASSERT_EQ(json["entries"].size(), 2u);
  const auto& e1 = json["entries"][0];
  EXPECT_EQ(e1["entryId"], "12ED34CB56A9");
  EXPECT_EQ(e1["origSize"], 0x10000);
  EXPECT_EQ(e1["compSize"], be32(bytes, 26));
  EXPECT_EQ(e1["name"], "JX05.BIN");
  // Revisions 5 and 17 match the digits that end each name.
  EXPECT_EQ(e1["revision"], 5);
  EXPECT_EQ(e1["checksumOk"], false);
  EXPECT_EQ(e1["endsOnBlockBoundary"], true);
  const auto& e2 = json["entries"][1];
  EXPECT_EQ(e2["entryId"], "A05FB14EC23D");
  EXPECT_EQ(e2["origSize"], 0x9001);
  EXPECT_EQ(e2["name"], "AB17");
  EXPECT_EQ(e2["revision"], 17);

  // Expands each entry by its 1-based number and compares the result with its source image; the
  // report says the check fails, because neither image is balanced.
  for (const auto& [number, image] : {std::pair{"1", first}, std::pair{"2", second}}) {
    SCOPED_TRACE(number);
    const auto out = path(std::string{"entry"} + number + ".bin");
    const auto expanded = pack({"expand", package.string(), "--entry", number, "-o", out.string()});
    ASSERT_EQ(expanded.status, 0) << expanded.err;
    EXPECT_NE(expanded.out.find("16-bit check fails"), std::string::npos) << expanded.out;
    EXPECT_EQ(readFile(out), readFile(image));
  }
}

TEST_F(PackTest, FixChecksumBalancesTheImageAndNothingElse) {
  // Size kCheckWordAt + 2, so the check word is the image's last word and the summed words cover
  // the whole image.
  const auto image = synthImage("full.img", kCheckWordAt + 2, 31);
  const auto package = path("fixed.pkg");
  const auto result =
      pack({"compress", "--entry", image.string() + ":123456:JX02", "--fix-checksum", "--model",
            "ZJX-960", "--version", "1.02", "--upload-length", "0x190000", "-o", package.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // With --fix-checksum, the per-entry check warning seen in the test above must not appear.
  EXPECT_TRUE(result.err.empty()) << result.err;

  const auto json = info(package);
  ASSERT_EQ(json["entries"].size(), 1u);
  EXPECT_EQ(json["entries"][0]["checksumOk"], true);

  const auto out = path("expanded.bin");
  const auto expanded = pack({"expand", package.string(), "--entry", "1", "-o", out.string()});
  ASSERT_EQ(expanded.status, 0) << expanded.err;
  EXPECT_NE(expanded.out.find("16-bit check passes"), std::string::npos) << expanded.out;
  const auto original = readFile(image);
  const auto balanced = readFile(out);
  ASSERT_EQ(balanced.size(), original.size());
  // A zero sum, with every byte before the check word unchanged, means only the last word was
  // altered.
  EXPECT_EQ(checkSum(balanced), 0);
  EXPECT_EQ(slice(balanced, 0, kCheckWordAt), slice(original, 0, kCheckWordAt));
}

// A package whose stream or sizes are damaged: info reports it in a line, never crashes, and
// expand refuses a damaged stream and what the program would not find.
TEST_F(PackTest, DamagedCompressedPackagesAreReportedNotTrusted) {
  const auto image = synthImage("image.img", 0x8000, 41);
  const auto package = path("good.pkg");
  ASSERT_EQ(pack({"compress", "--entry", image.string() + ":123456:AB01", "--model", "ZJX-962",
                  "--version", "1.01", "--upload-length", "0x8000", "-o", package.string()})
                .status,
            0);
  const auto good = readFile(package);

  // Flips 64 bytes of the only entry's data, which starts right after its 48-byte header.
  auto damagedStream = good;
  for (std::size_t i = 48; i < 48 + 64; ++i) damagedStream[i] ^= 0x5A;
  writeFile(path("stream.pkg"), damagedStream);
  const auto streamJson = info(path("stream.pkg"));
  ASSERT_EQ(streamJson["entries"].size(), 1u);
  EXPECT_EQ(streamJson["entries"][0]["checksumOk"], false);
  // The decoder complains at every block of such a stream; that is said in one short line.
  EXPECT_NE(streamJson["entries"][0]["damage"], "");
  const auto streamText = pack({"info", path("stream.pkg").string()});
  EXPECT_EQ(streamText.status, 0);
  // A bound on the report's size: one line per damaged block would exceed it.
  EXPECT_LT(streamText.out.size(), 2000u);
  EXPECT_NE(streamText.out.find("\n  stream             damaged: Bad table"), std::string::npos)
      << streamText.out;
  const auto streamExpand =
      pack({"expand", path("stream.pkg").string(), "--entry", "1", "-o", path("out.bin").string()});
  expectRefused(streamExpand, path("out.bin"));
  EXPECT_NE(streamExpand.err.find("the stream of entry 1 is damaged (Bad table"), std::string::npos)
      << streamExpand.err;
  // The refusal is also a single short line rather than one complaint per block.
  EXPECT_LT(streamExpand.err.size(), 200u);

  // Bytes 26 to 29 hold the entry's big-endian compSize. 0x200000 alone is the whole image area,
  // so after the 48-byte header the data would run 48 bytes past the area's end.
  auto pastTheArea = good;
  pastTheArea[26] = 0x00;
  pastTheArea[27] = 0x20;  // compSize 200000h: the data would end past the image area
  pastTheArea[28] = 0x00;
  pastTheArea[29] = 0x00;
  writeFile(path("past.pkg"), pastTheArea);
  const auto pastJson = info(path("past.pkg"));
  ASSERT_EQ(pastJson["entries"].size(), 1u);
  // info still lists the entry and reports its check as failed.
  EXPECT_EQ(pastJson["entries"][0]["checksumOk"], false);
  expectRefused(
      pack({"expand", path("past.pkg").string(), "--entry", "1", "-o", path("out.bin").string()}),
      path("out.bin"));
}

}  // namespace
}  // namespace romlift::tools_test
