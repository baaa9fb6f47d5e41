// The package that the build generates and puts into every program.
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "pack_fixture.h"

namespace romlift::tools_test {
namespace {

constexpr std::size_t kPackageFileSize = 2'097'186;
constexpr std::size_t kIdBlockAt = 41'978;

// A build given its package through ROMLIFT_PACKAGE_FILE carries that one instead.
constexpr bool kGenerated = ROMLIFT_PACKAGE_GENERATED;

TEST_F(PackTest, ShippedPackageCarriesTheShippedRecordAndTriple) {
  if (!kGenerated) GTEST_SKIP() << "this build carries the package it was given";
  const auto json = info(shippedPackage());
  EXPECT_EQ(json["modelName"], "JJX-573");
  EXPECT_EQ(json["firmwareVersion"], "1.02");
  EXPECT_EQ(json["flashOptions"], 0x04);
  EXPECT_EQ(json["uploadStart"], 0);
  EXPECT_EQ(json["uploadLength"], 0x1F0000);
  EXPECT_EQ(json["uploadBlockSize"], 0x8000);
  EXPECT_EQ(json["idBlockOffset"], 0xA000);
  EXPECT_EQ(json["reserved29"], 0x42);
  EXPECT_EQ(json["commandTimeout"], 90);
  EXPECT_EQ(json["unattendedDefault"], 0);
  EXPECT_EQ(json["exitLogDefault"], 0);
  EXPECT_EQ(json["form"], "raw");
  EXPECT_EQ(json["idBlock"], "12ED34CB56A9");
  EXPECT_EQ(json["idBlockValid"], true);
  EXPECT_TRUE(json["entries"].empty());
  // A raw image has no 16-bit check of its own; the program asks only that it hold firmware.
  EXPECT_TRUE(json["checksumOk"].is_null());
  EXPECT_EQ(json["holdsFirmware"], true);
  const auto text = pack({"info", shippedPackage().string()});
  EXPECT_EQ(text.out.find("16-bit check: fails"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("a raw image is sent as it stands"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("holds firmware: yes"), std::string::npos) << text.out;

  const auto bytes = readFile(shippedPackage());
  ASSERT_EQ(bytes.size(), kPackageFileSize);
  EXPECT_EQ(slice(bytes, kIdBlockAt, 6), (Bytes{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}));
}

// The uploaded part must squeeze like firmware does: neither like zeros nor like noise.
TEST_F(PackTest, ShippedImageCompressesLikeFirmware) {
  if (!kGenerated) GTEST_SKIP() << "this build carries the package it was given";
  const auto bytes = readFile(shippedPackage());
  ASSERT_EQ(bytes.size(), kPackageFileSize);
  const std::size_t uploaded = 0x1F0000;
  uLongf packedSize = compressBound(uploaded);
  Bytes packed(packedSize);
  ASSERT_EQ(compress2(packed.data(), &packedSize, bytes.data(), uploaded, 9), Z_OK);
  const double ratio = static_cast<double>(packedSize) / static_cast<double>(uploaded);
  EXPECT_GT(ratio, 0.2);
  EXPECT_LT(ratio, 0.8);
  // Not one long run of a single byte either.
  const auto image = slice(bytes, 0, uploaded);
  const auto ffCount = std::count(image.begin(), image.end(), std::uint8_t{0xFF});
  EXPECT_LT(static_cast<std::size_t>(ffCount), uploaded / 4);
}

TEST_F(PackTest, ProgramCarriesTheShippedPackageWritably) {
  const auto json = info(shippedPackage());
  const int flashOptions = json["flashOptions"];
  char expected[32];
  std::snprintf(expected, sizeof expected, "%s %02X %02X\n",
                json["modelName"].get<std::string>().c_str(), flashOptions, flashOptions | 0x08);
  const auto probe = run(embeddedProbe(), {});
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out, expected);

  const auto extracted = path("extracted.bin");
  const auto result = pack({"extract", embeddedProbe().string(), "-o", extracted.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(extracted), readFile(shippedPackage()));
  EXPECT_EQ(info(embeddedProbe()), info(shippedPackage()));
}

// The marker stands exactly once in the updater: nothing else in it spells the marker.
TEST_F(PackTest, UpdaterCarriesTheShippedPackageBehindItsOneMarker) {
  const auto extracted = path("extracted.bin");
  const auto result = pack({"extract", updaterProgram().string(), "-o", extracted.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(extracted), readFile(shippedPackage()));
}

}  // namespace
}  // namespace romlift::tools_test
