/*
 * Checks the Package reader on a zeroed buffer of kPackageFileSize bytes with the shipped record
 * copied in just after the image area. Each test edits those bytes, then builds a Package over
 * them through a fixed-size span. The tests then read the record's fields, change the flash
 * options and detect the package form by its leading tag. They also locate the identification
 * block and validate the complemented value pairs.
 */
#include "package/package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace romlift::package {
namespace {

// The record of the shipped package.
constexpr std::uint8_t kShippedRecord[kPackageInfoSize] = {
    0x00, 0x04, 0x00, 0x00,                        // reserved0, flashOptions, reserved2
    'J',  'J',  'X',  '-',  '5',  '7', '3', 0x00,  // modelName
    '1',  '.',  '0',  '2',  0x00,                  // firmwareVersion
    0x00, 0x00,                                    // uploadStart
    0x00, 0x1F, 0x00, 0x00,                        // uploadLength
    0x80, 0x00,                                    // uploadBlockSize
    0x00, 0x00, 0xA0, 0x00,                        // idBlockOffset
    0x42,                                          // reserved29
    0x00, 0x5A,                                    // commandTimeout
    0x00, 0x00,                                    // unattendedDefault, exitLogDefault
};

// The Package sees the fixture's bytes through a span, so edits made through record() or bytes
// show up in any Package built afterwards.
class PackageTest : public ::testing::Test {
 protected:
  PackageTest() : bytes(kPackageFileSize, 0) {
    std::copy(std::begin(kShippedRecord), std::end(kShippedRecord), bytes.begin() + kImageAreaSize);
  }

  Package package() {
    return Package(std::span<std::uint8_t, kPackageFileSize>(bytes.data(), bytes.size()));
  }
  std::uint8_t& record(std::size_t offset) { return bytes[kImageAreaSize + offset]; }

  std::vector<std::uint8_t> bytes;
};

// The big-endian fields of the shipped record decode as 001F0000h = 2,031,616, 8000h = 32,768,
// A000h = 40,960 and 005Ah = 90. With no tag at offset 0 the form is start.
TEST_F(PackageTest, ReadsTheShippedRecord) {
  const Package p = package();
  EXPECT_EQ(p.flashOptions(), 0x04);
  EXPECT_EQ(p.modelName(), "JJX-573");
  EXPECT_EQ(p.firmwareVersion(), "1.02");
  EXPECT_EQ(p.uploadStart(), 0u);
  EXPECT_EQ(p.uploadLength(), 2'031'616u);
  EXPECT_EQ(p.uploadBlockSize(), 32'768u);
  EXPECT_EQ(p.idBlockOffset(), 40'960u);
  EXPECT_EQ(p.commandTimeout(), 90u);
  EXPECT_EQ(p.unattendedDefault(), 0u);
  EXPECT_EQ(p.exitLogDefault(), 0u);
  EXPECT_EQ(p.detectPackageForm(), PackageForm::start);
}

TEST_F(PackageTest, NumbersAreBigEndianAndTheirOwnBytes) {
  // Each byte from uploadStart up to reserved29 gets a distinct value (11h, 22h, ...), so a field
  // that read a neighbour's byte or the wrong byte order would show.
  for (std::size_t i = info::uploadStart; i < info::reserved29; ++i) {
    record(i) = static_cast<std::uint8_t>(0x11 * (i - info::uploadStart + 1));
  }
  record(info::commandTimeout) = 0xAB;
  record(info::commandTimeout + 1) = 0xCD;
  record(info::unattendedDefault) = 0x01;
  record(info::exitLogDefault) = 0x02;
  const Package p = package();
  EXPECT_EQ(p.uploadStart(), 0x1122u);
  EXPECT_EQ(p.uploadLength(), 0x33445566u);
  EXPECT_EQ(p.uploadBlockSize(), 0x7788u);
  EXPECT_EQ(p.idBlockOffset(), 0x99AABBCCu);
  EXPECT_EQ(p.commandTimeout(), 0xABCDu);
  EXPECT_EQ(p.unattendedDefault(), 0x01u);
  EXPECT_EQ(p.exitLogDefault(), 0x02u);

  // readProcessValues carries the same five numbers as the accessors, unchanged.
  const ProcessValues values = readProcessValues(p);
  EXPECT_EQ(values.commandTimeout, 0xABCDu);
  EXPECT_EQ(values.uploadStart, 0x1122u);
  EXPECT_EQ(values.uploadLength, 0x33445566u);
  EXPECT_EQ(values.uploadBlockSize, 0x7788u);
  EXPECT_EQ(values.idBlockOffset, 0x99AABBCCu);
}

// setFlashOptions writes through the span into the buffer itself and touches only the flashOptions
// byte; the reserved bytes on either side stay zero.
TEST_F(PackageTest, FlashOptionsChangeInMemoryOnly) {
  Package p = package();
  p.setFlashOptions(0x07);
  EXPECT_EQ(p.flashOptions(), 0x07);
  EXPECT_EQ(record(info::flashOptions), 0x07);
  EXPECT_EQ(record(info::reserved0), 0x00);
  EXPECT_EQ(record(info::reserved2), 0x00);
}

// With no NUL inside them, the texts take all 8 model bytes and all 5 version bytes and do not run
// into the next field.
TEST_F(PackageTest, TextsStopAtTheirFieldEnds) {
  std::fill_n(bytes.begin() + kImageAreaSize + info::modelName, 8, std::uint8_t{'M'});
  std::fill_n(bytes.begin() + kImageAreaSize + info::firmwareVersion, 5, std::uint8_t{'9'});
  const Package p = package();
  EXPECT_EQ(p.modelName(), "MMMMMMMM");
  EXPECT_EQ(p.firmwareVersion(), "99999");
}

// Flipping one bit in any single tag byte turns the form back to start; each byte is restored
// before the next is tried.
TEST_F(PackageTest, PackageTagMarksACompressedPackage) {
  std::copy(kPackageTag.begin(), kPackageTag.end(), bytes.begin());
  EXPECT_EQ(package().detectPackageForm(), PackageForm::compressed);
  EXPECT_TRUE(package().beginsWithPackageTag());
  for (std::size_t i = 0; i < kPackageTagSize; ++i) {
    SCOPED_TRACE(i);
    bytes[i] ^= 0x01;
    EXPECT_EQ(package().detectPackageForm(), PackageForm::start);
    bytes[i] ^= 0x01;
  }
}

// With offset 40,960 the block sits at 40,960 + 1024 - 6 = 41,978, the last six bytes of the
// kilobyte at that offset.
TEST_F(PackageTest, IdBlockIsTheLastSixOfTheKilobyteAtItsOffset) {
  const std::uint8_t block[] = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9};
  std::copy(std::begin(block), std::end(block), bytes.begin() + 41'978);
  const Package p = package();
  const auto id = p.idBlock(p.idBlockOffset());
  ASSERT_TRUE(id.has_value());
  EXPECT_TRUE(std::equal(id->begin(), id->end(), std::begin(block)));
  EXPECT_TRUE(isValidTriple(*id));

  // Offsets that would put the block past the image area give none.
  EXPECT_TRUE(p.idBlock(kImageAreaSize - 1024).has_value());
  EXPECT_FALSE(p.idBlock(kImageAreaSize - 1023).has_value());
  EXPECT_FALSE(p.idBlock(0xFFFF'FFFF).has_value());
}

// Every pair must add up to FFh: 12h + EDh, 00h + FFh and 80h + 7Fh do, while one byte off either
// way, or an all-zero triple, fails.
TEST(TripleTest, ValidWhenEveryPairAddsUpTo255) {
  struct Case {
    IdTriple triple;
    bool valid;
  };
  for (const Case& c : {Case{{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}, true},
                        Case{{0x00, 0xFF, 0xFF, 0x00, 0x80, 0x7F}, true},
                        Case{{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA8}, false},
                        Case{{0x13, 0xED, 0x34, 0xCB, 0x56, 0xA9}, false},
                        Case{{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false}}) {
    EXPECT_EQ(isValidTriple(c.triple), c.valid);
  }
  // tripleValues keeps the first byte of each pair, so {1, 2, 3, 4, 5, 6} gives {1, 3, 5}.
  EXPECT_EQ(tripleValues(IdTriple{1, 2, 3, 4, 5, 6}), (DriveId{1, 3, 5}));
}

}  // namespace
}  // namespace romlift::package
