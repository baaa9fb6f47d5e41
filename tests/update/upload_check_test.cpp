// Which packages can be uploaded as they stand, by family.
#include <gtest/gtest.h>

#include "package/model_table.h"
#include "update/upload_check.h"

namespace romlift::test {
namespace {

using package::Family;

// One row of the table: a family, the three upload values, and whether uploadFault should report a
// fault for them, which here means returning a value rather than an empty optional.
struct FaultCase {
  Family family;
  std::uint32_t start;
  std::uint32_t length;
  std::uint32_t blockSize;
  bool refused;
};

class UploadFault : public ::testing::TestWithParam<FaultCase> {};

// Only the presence of a fault is compared, never its content, and every other field of
// ProcessValues keeps its default.
TEST_P(UploadFault, RefusesUploadsThatCannotBeSentAsTheyStand) {
  package::ProcessValues values;
  values.uploadStart = GetParam().start;
  values.uploadLength = GetParam().length;
  values.uploadBlockSize = GetParam().blockSize;
  EXPECT_EQ(update::uploadFault(GetParam().family, values).has_value(), GetParam().refused);
}

// Rows that must be refused: E and C with a block size of 0, E with a length of 0x7FFF (less than
// one 0x8000 block), E at start 0xFFFF, A at start 1 and B with a block size of 0. Rows that must
// pass: B at start 0xFFFF even with length 0xFFFFFFFF, and D and none even with every value 0.
INSTANTIATE_TEST_SUITE_P(Packages, UploadFault,
                         ::testing::Values(FaultCase{Family::E, 0, 0x1F0000, 0x8000, false},
                                           FaultCase{Family::E, 0, 0x1F0000, 0, true},
                                           FaultCase{Family::E, 0, 0x7FFF, 0x8000, true},
                                           FaultCase{Family::E, 0xFFFF, 0x1F8000, 0x8000, true},
                                           // The partial block past the image is never sent.
                                           FaultCase{Family::E, 0x8000, 0x1FFFFF, 0x8000, false},
                                           FaultCase{Family::A, 0, 0x200000, 0x8000, false},
                                           FaultCase{Family::A, 1, 0x200000, 0x8000, true},
                                           FaultCase{Family::C, 0, 0x1F0000, 0, true},
                                           FaultCase{Family::B, 0xFFFF, 0xFFFFFFFF, 0x8000, false},
                                           FaultCase{Family::B, 0, 0x1F0000, 0, true},
                                           FaultCase{Family::D, 0, 0, 0, false},
                                           FaultCase{Family::none, 0, 0, 0, false}));

}  // namespace
}  // namespace romlift::test
