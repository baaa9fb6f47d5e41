// The stream is the "-lh4-" method of the LZH archive format, so an independent extractor
// (Debian's lhasa, command "lha") must give back the original bytes from an archive that
// wraps it. This checks the encoder against a decoder nobody here wrote.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "encoder/lzh_archive.h"
#include "encoder/stream_encoder.h"
#include "test_inputs.h"

namespace romlift::encoder::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LhasaCrossCheck : public ::testing::TestWithParam<InputCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v lha > /dev/null 2>&1"), 0)
        << "the command 'lha' (Debian package lhasa) is missing; scripts/setup-debian.sh "
           "installs it";
    std::string pattern = (fs::temp_directory_path() / "romlift-lhasa-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
};

TEST_P(LhasaCrossCheck, LhaExtractsTheOriginalBytes) {
  const std::vector<std::uint8_t> input = GetParam().make();
  const std::vector<std::uint8_t> archive = lzhArchive("image.bin", input, encodeStream(input));
  const fs::path archivePath = dir_ / "image.lzh";
  {
    std::ofstream out(archivePath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(archive.data()),
              static_cast<std::streamsize>(archive.size()));
  }
  const fs::path extracted = dir_ / "out";
  fs::create_directory(extracted);
  const std::string command = "lha -xqw='" + extracted.string() + "' '" + archivePath.string() +
                              "' > '" + (dir_ / "lha.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << readFile(dir_ / "lha.log").data();
  ASSERT_TRUE(fs::exists(extracted / "image.bin")) << "lha wrote no file";
  EXPECT_TRUE(readFile(extracted / "image.bin") == input);
}

INSTANTIATE_TEST_SUITE_P(VariedInputs, LhasaCrossCheck, ::testing::ValuesIn(variedInputs()),
                         InputName());

TEST(LzhArchive, HeaderCarriesMethodSizesAndChecks) {
  const std::vector<std::uint8_t> original = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const std::vector<std::uint8_t> stream = {0xAA, 0xBB};
  const std::vector<std::uint8_t> archive = lzhArchive("a", original, stream);
  // "123456789" is the usual check value of this CRC-16: BB3Dh.
  EXPECT_EQ(lzhCrc16(original), 0xBB3D);
  ASSERT_EQ(archive.size(), 2u + 23u + stream.size() + 1u);
  EXPECT_EQ(archive[0], 23);
  EXPECT_EQ(std::string(archive.begin() + 2, archive.begin() + 7), "-lh4-");
  EXPECT_EQ(archive[7], 2);   // compressed size, little-endian
  EXPECT_EQ(archive[11], 9);  // original size
  EXPECT_EQ(archive[21], 1);  // name length
  EXPECT_EQ(archive[22], 'a');
  EXPECT_EQ(archive[23], 0x3D);
  EXPECT_EQ(archive[24], 0xBB);
  EXPECT_EQ(archive.back(), 0) << "an archive ends with a zero byte";
}

}  // namespace
}  // namespace romlift::encoder::testing
