/*
 * Checks a table that keeps a time-out per device address in half-second units: an unset address
 * reads the default, milliseconds are the half-seconds times 500, and setting zero drops an
 * address's own value.
 */
#include <gtest/gtest.h>

#include "platform/layer/timeout_table.h"

namespace romlift::layer {
namespace {

TEST(TimeoutTable, EachAddressKeepsItsOwnTimeoutAndZeroRestoresTheDefault) {
  TimeoutTable table;
  const DeviceAddress drive{1, 3, 0};
  EXPECT_EQ(table.halfSeconds(drive), TimeoutTable::kDefaultHalfSeconds);
  EXPECT_EQ(table.milliseconds(drive), 60000u);
  table.set(drive, 7);
  // 7 half-seconds times 500 gives 3500 ms; this is also why the 60000 ms default is 120
  // half-seconds.
  EXPECT_EQ(table.milliseconds(drive), 3500u);
  // Addresses that differ from the drive only in their last or first field keep the default.
  EXPECT_EQ(table.halfSeconds({1, 3, 1}), TimeoutTable::kDefaultHalfSeconds);
  EXPECT_EQ(table.halfSeconds({0, 3, 0}), TimeoutTable::kDefaultHalfSeconds);
  table.set(drive, 0xFFFFFFFFu);
  // 0xFFFFFFFF times 500 does not fit in 32 bits, so the largest value is expected.
  EXPECT_EQ(table.milliseconds(drive), 0xFFFFFFFFu);  // saturates instead of wrapping
  table.set(drive, 0);
  EXPECT_EQ(table.halfSeconds(drive), TimeoutTable::kDefaultHalfSeconds);
}

}  // namespace
}  // namespace romlift::layer
