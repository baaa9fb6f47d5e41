// The SCSI words every route and the command set share: which commands change a drive, and
// sense data read from either format within the bytes that came back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "scsi/codes.h"
#include "scsi/sense.h"

namespace romlift::scsi {
namespace {

// Rows differing only in byte 1 or byte 2 pin which subcodes of the vendor opcode count as
// changing. The short and empty CDBs require false rather than a read past the end.
TEST(ChangingCommands, AreWriteBufferAndTheVendorWrites) {
  const std::pair<std::vector<std::uint8_t>, bool> cases[] = {{{0x3B, 0x05, 0, 0, 0, 0}, true},
                                                              {{0x3B, 0x07, 0, 0, 0, 0}, true},
                                                              {{0xF3, 0x0F, 0x01, 0, 0, 0}, true},
                                                              {{0xF3, 0x0F, 0x80, 0, 0, 0}, true},
                                                              {{0xF3, 0x0F, 0x82, 0, 0, 0}, true},
                                                              {{0xF3, 0x0F, 0x00, 0, 0, 0}, false},
                                                              {{0xF3, 0x0F, 0x02, 0, 0, 0}, false},
                                                              {{0xF3, 0x0E, 0x02, 0, 0, 0}, false},
                                                              {{0xF3, 0x0E, 0x82, 0, 0, 0}, false},
                                                              {{0x12, 0, 0, 0, 96, 0}, false},
                                                              {{0x00, 0, 0, 0, 0, 0}, false},
                                                              {{0xF3, 0x0F}, false},
                                                              {{0xF3}, false},
                                                              {{}, false}};
  // The message gives the opcode, or -1 for an empty CDB, together with the length, because
  // several rows share an opcode.
  for (const auto& [cdb, changes] : cases) {
    EXPECT_EQ(changesDrive(cdb), changes)
        << (cdb.empty() ? -1 : int{cdb[0]}) << " of " << cdb.size();
  }
}

// Only the plain form with byte 1 and byte 5 clear and all six CDB bytes present counts. Setting
// either byte, or dropping the last byte, must each be rejected.
TEST(StandardInquiry, IsNeitherAPageNorTheMakersForm) {
  EXPECT_TRUE(isStandardInquiry(std::vector<std::uint8_t>{0x12, 0, 0, 0, 96, 0}));
  EXPECT_FALSE(isStandardInquiry(std::vector<std::uint8_t>{0x12, 0x01, 0x80, 0, 96, 0}));
  EXPECT_FALSE(isStandardInquiry(std::vector<std::uint8_t>{0x12, 0, 0, 0, 96, 0xC0}));
  EXPECT_FALSE(isStandardInquiry(std::vector<std::uint8_t>{0x12, 0, 0, 0, 96}));
}

// A row gives a label for SCOPED_TRACE, the sense bytes as returned, and the facts decodeSense
// must give, or none.
struct SenseCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  std::optional<SenseFacts> expected;
};

TEST(Sense, ReadFromEitherFormatWithinWhatCameBack) {
  // The expected facts are key, ASC and ASCQ. In fixed form (0x70 to 0x71) they sit at bytes 2, 12
  // and 13, and in descriptor form (0x72 to 0x73) at bytes 1, 2 and 3. 0xF1 checks that the valid
  // bit does not spoil the format match.
  const std::vector<SenseCase> cases = {
      {"fixed, current", {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x29, 0x00}, {{6, 0x29, 0}}},
      {"fixed, deferred, valid bit set",
       {0xF1, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x00},
       {{3, 0x0C, 0}}},
      {"descriptor, current", {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0}, {{5, 0x24, 0}}},
      {"descriptor, deferred", {0x73, 0x06, 0x28, 0x01}, {{6, 0x28, 1}}},
      // Only the key came back: the rest reads as zeros, not as bytes past the answer.
      {"fixed, cut after the key", {0x70, 0, 0x06}, {{6, 0, 0}}},
      {"fixed, cut before the key", {0x70, 0}, std::nullopt},
      {"descriptor, cut before the key", {0x72}, std::nullopt},
      {"no sense at all", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
      {"vendor format", {0x7F, 0, 0x05}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const SenseCase& c : cases) {
    // Labels any failure with the row's description, since every row shares one EXPECT.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decodeSense(c.bytes), c.expected);
  }
}

TEST(Sense, FixedSenseReadsBackAsWritten) {
  const SenseFacts facts{kUnitAttention, 0x28, 0x00};
  const auto bytes = fixedSense(facts);
  EXPECT_EQ(bytes[7], 10);  // the additional length covers bytes 8 to 17
  // A round trip, so fixedSense and decodeSense must agree on every field's position.
  EXPECT_EQ(decodeSense(bytes), facts);
}

}  // namespace
}  // namespace romlift::scsi
