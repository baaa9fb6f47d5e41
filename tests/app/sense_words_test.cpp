// SPDX-License-Identifier: Apache-2.0
// A drive's sense in words: the key's name, what a known ASC and ASCQ mean, and the numbers.
#include <gtest/gtest.h>

#include "app/sense_words.h"

namespace romlift::test {
namespace {

Sense senseOf(std::uint8_t format, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  Sense sense{};
  sense[0] = format;
  sense[2] = key;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

TEST(SenseWords, NameTheKeyAndTheKnownCodesBesideTheNumbers) {
  struct Case {
    Sense sense;
    std::optional<std::string> words;
  };
  const Case cases[] = {
      {senseOf(0x70, 3, 0x0C, 0x00), "medium error: write error (sense key 3, ASC 0Ch, ASCQ 00h)"},
      // Deferred errors, and the valid bit, read the same.
      {senseOf(0xF1, 6, 0x29, 0x00),
       "unit attention: power on, reset or bus reset occurred (sense key 6, ASC 29h, ASCQ 00h)"},
      // A code outside the table keeps its numbers; the flags beside the key are not the key.
      {senseOf(0x70, 0x24, 0x5D, 0x01), "hardware error (sense key 4, ASC 5Dh, ASCQ 01h)"},
      // Descriptor format: key, ASC and ASCQ in bytes 1 to 3.
      {Sense{0x72, 3, 0x0C, 0x00}, "medium error: write error (sense key 3, ASC 0Ch, ASCQ 00h)"},
      // No sense given (all zeros), or in neither format.
      {Sense{}, std::nullopt},
      {senseOf(0x7F, 3, 0x0C, 0x00), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::senseInWords(c.sense), c.words);
}

}  // namespace
}  // namespace romlift::test
