#include "package/entry_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "package/layout.h"

namespace romlift::package {
namespace {

struct Entry {
  IdTriple id;
  std::uint32_t origSize;
  std::uint32_t compSize;
  std::string name;  // plain text; stored inverted and padded with inverted NULs
};

void putBe32(std::vector<std::uint8_t>& area, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    area[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  }
}

// Writes an entry header at `at` and returns the offset just after its data.
std::size_t putEntry(std::vector<std::uint8_t>& area, std::size_t at, const Entry& entry) {
  std::copy(kPackageTag.begin(), kPackageTag.end(), area.begin() + static_cast<std::ptrdiff_t>(at));
  std::copy(entry.id.begin(), entry.id.end(), area.begin() + static_cast<std::ptrdiff_t>(at + 14));
  putBe32(area, at + 20, entry.origSize);
  putBe32(area, at + 26, entry.compSize);
  for (std::size_t i = 0; i < 16; ++i) {
    const char c = i < entry.name.size() ? entry.name[i] : '\0';
    area[at + 32 + i] = static_cast<std::uint8_t>(~static_cast<std::uint8_t>(c));
  }
  return at + 48 + entry.compSize;
}

constexpr IdTriple kFirstId = {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9};
constexpr IdTriple kSecondId = {0x21, 0xDE, 0x43, 0xBC, 0x65, 0x9A};

class EntryLookupTest : public ::testing::Test {
 protected:
  EntryLookupTest() : area(4096, 0x5A) {
    second = putEntry(area, 0, {kFirstId, 0x0010'0000, 100, "\\JX12A.BIN"});
    afterSecond = putEntry(area, second, {kSecondId, 0x0020'0000, 300, "C:\\FW\\JX07B.BIN"});
  }

  std::vector<std::uint8_t> area;
  std::size_t second = 0;
  std::size_t afterSecond = 0;
  EntryLookup lookup;
};

TEST_F(EntryLookupTest, FirstEntryMatchesAndLeavesItsValues) {
  lookup.driveId = {0x12, 0x34, 0x56};
  EXPECT_TRUE(findPackageEntry(area, lookup, 1));
  EXPECT_EQ(lookup.entryIdPos, 14u);
  EXPECT_EQ(lookup.entryNamePos, 33u);
  EXPECT_EQ(lookup.entryInputPos, 48u);
  EXPECT_EQ(lookup.entryOrigSize, 0x0010'0000u);
  EXPECT_EQ(lookup.entryCompSize, 100u);
  EXPECT_EQ(lookup.entryCursor, 148u);
  EXPECT_EQ(entryId(area, lookup), kFirstId);
  EXPECT_EQ(entryRevision(area, lookup), 12);
}

TEST_F(EntryLookupTest, SecondEntryMatchesAfterTheFirstMisses) {
  lookup.driveId = {0x21, 0x43, 0x65};
  EXPECT_FALSE(findPackageEntry(area, lookup, 1));
  EXPECT_TRUE(findPackageEntry(area, lookup, 2));
  EXPECT_EQ(lookup.entryIdPos, second + 14);
  EXPECT_EQ(lookup.entryNamePos, second + 32 + 6);
  EXPECT_EQ(lookup.entryInputPos, second + 48);
  EXPECT_EQ(lookup.entryOrigSize, 0x0020'0000u);
  EXPECT_EQ(lookup.entryCompSize, 300u);
  EXPECT_EQ(lookup.entryCursor, afterSecond);
  EXPECT_EQ(entryId(area, lookup), kSecondId);
  EXPECT_EQ(entryRevision(area, lookup), 7);
}

TEST_F(EntryLookupTest, TwoMissesLeaveTheSecondEntrysValues) {
  lookup.driveId = {0x12, 0x34, 0x57};
  EXPECT_FALSE(findPackageEntry(area, lookup, 1));
  EXPECT_FALSE(findPackageEntry(area, lookup, 2));
  EXPECT_EQ(lookup.entryIdPos, second + 14);
  EXPECT_EQ(lookup.entryCompSize, 300u);
  EXPECT_EQ(lookup.entryOrigSize, 0x0020'0000u);
}

TEST_F(EntryLookupTest, FirstLookupOfARunReadsEntryOneWhateverTheRestartValue) {
  lookup.driveId = {0x12, 0x34, 0x56};
  EXPECT_TRUE(findPackageEntry(area, lookup, 2));
  EXPECT_EQ(lookup.entryIdPos, 14u);
  // A restart value other than 1 goes on from the cursor; 1 starts over.
  EXPECT_FALSE(findPackageEntry(area, lookup, 0));
  EXPECT_TRUE(findPackageEntry(area, lookup, 1));
}

TEST_F(EntryLookupTest, OnlyTheThreeValuesAreCompared) {
  // Wrong complements still match; identification checks the pairs on its own.
  area[15] = 0x00;
  area[17] = 0x00;
  area[19] = 0x00;
  lookup.driveId = {0x12, 0x34, 0x56};
  EXPECT_TRUE(findPackageEntry(area, lookup, 1));
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    lookup.driveId = {0x12, 0x34, 0x56};
    lookup.driveId[i] ^= 0x80;
    EXPECT_FALSE(findPackageEntry(area, lookup, 1));
  }
}

TEST_F(EntryLookupTest, NameBeginsAfterTheLastStoredBackslash) {
  struct Case {
    std::vector<std::size_t> backslashes;  // field indexes holding A3h
    std::uint32_t namePos;
  };
  for (const Case& c :
       {Case{{}, 32}, Case{{0}, 33}, Case{{15}, 48}, Case{{2, 9, 5}, 42}, Case{{15, 0}, 48}}) {
    SCOPED_TRACE(c.namePos);
    std::fill_n(area.begin() + 32, 16, std::uint8_t{0x00});
    for (const std::size_t i : c.backslashes) area[32 + i] = entry::kStoredBackslash;
    findPackageEntry(area, lookup, 1);
    EXPECT_EQ(lookup.entryNamePos, c.namePos);
  }
}

// A name that is not digits where the revision stands is no revision: a blank name once read
// as revision 240 and let a drive on 1.09 be taken down to 1.04.
TEST_F(EntryLookupTest, RevisionIsTwoDigitsOrNone) {
  struct Case {
    char tens, units;
    std::optional<std::uint16_t> revision;
  };
  for (const Case& c : {Case{'0', '9', 9}, Case{'9', '9', 99}, Case{'A', '9', std::nullopt},
                        Case{' ', ' ', std::nullopt}, Case{'1', '\0', std::nullopt}}) {
    SCOPED_TRACE((std::string{c.tens, c.units}));
    area[33 + 2] = static_cast<std::uint8_t>(~c.tens);
    area[33 + 3] = static_cast<std::uint8_t>(~c.units);
    findPackageEntry(area, lookup, 1);
    EXPECT_EQ(entryRevision(area, lookup), c.revision);
  }
}

TEST_F(EntryLookupTest, LookupAfterTheSecondEntryFollowsTheChain) {
  findPackageEntry(area, lookup, 1);
  findPackageEntry(area, lookup, 2);
  const auto third = putEntry(area, afterSecond, {kFirstId, 5, 7, "\\AB99"});
  lookup.driveId = {0x12, 0x34, 0x56};
  EXPECT_TRUE(findPackageEntry(area, lookup, 2));
  EXPECT_EQ(lookup.entryIdPos, afterSecond + 14);
  EXPECT_EQ(lookup.entryCursor, third);
}

TEST(EntryLookupBoundsTest, EntriesOutsideTheAreaNeverMatchNorLeadOutside) {
  std::vector<std::uint8_t> area(1024, 0);
  EntryLookup lookup;
  lookup.driveId = {0x12, 0x34, 0x56};

  // Entry 1's data fills the area up to 20 bytes before its end: entry 2's header is cut off.
  putEntry(area, 0, {kFirstId, 1, 1024 - 48 - 20, "\\JX12"});
  EXPECT_TRUE(findPackageEntry(area, lookup, 1));
  EXPECT_EQ(lookup.entryCursor, 1004u);
  EXPECT_FALSE(findPackageEntry(area, lookup, 2));
  EXPECT_EQ(lookup.entryOrigSize, 0u);
  EXPECT_EQ(lookup.entryCompSize, 0u);
  EXPECT_EQ(lookup.entryInputPos, 1004u + 48);
  EXPECT_EQ(lookup.entryCursor, 1024u);
  EXPECT_FALSE(entryRevision(area, lookup).has_value());
  EXPECT_FALSE(findPackageEntry(area, lookup, 2));

  // Entry 1's data runs past the end: no match, and only the bytes inside count.
  putEntry(area, 0, {kFirstId, 1, 0xFFFF'FFFF, "\\JX12"});
  EXPECT_FALSE(findPackageEntry(area, lookup, 1));
  EXPECT_EQ(lookup.entryCompSize, 1024u - 48);
  EXPECT_EQ(lookup.entryCursor, 1024u);
  EXPECT_FALSE(findPackageEntry(area, lookup, 2));

  // An entry that ends exactly at the end of the area is whole; its name's revision bytes,
  // after a "\" in the last name byte, are not.
  putEntry(area, 0, {kFirstId, 1, 1024 - 48, ""});
  area[47] = entry::kStoredBackslash;
  std::vector<std::uint8_t> headerOnly(area.begin(), area.begin() + 48);
  putBe32(headerOnly, 26, 0);
  EXPECT_TRUE(findPackageEntry(headerOnly, lookup, 1));
  EXPECT_EQ(lookup.entryNamePos, 48u);
  EXPECT_FALSE(entryRevision(headerOnly, lookup).has_value());
  EXPECT_EQ(entryId(headerOnly, lookup), kFirstId);

  // An area too short for one header.
  const std::vector<std::uint8_t> tiny(47, 0);
  EXPECT_FALSE(findPackageEntry(tiny, lookup, 1));
  EXPECT_EQ(lookup.entryCompSize, 0u);
}

}  // namespace
}  // namespace romlift::package
