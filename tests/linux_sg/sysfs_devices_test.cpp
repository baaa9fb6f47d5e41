/*
 * Checks that parseScsiAddress accepts only four colon-separated numbers that fit in 32 bits, and
 * that listSgDevices drops entries whose address or type does not parse, orders the rest by
 * address and opens no node.
 */
#include <gtest/gtest.h>

#include "fake_sg_calls.h"
#include "platform/linux_sg/sysfs_devices.h"

namespace romlift::linux_sg {
namespace {

TEST(ScsiAddress, OnlyFourNumbersSeparatedByColonsAreAnAddress) {
  EXPECT_EQ(parseScsiAddress("2:0:13:1"), (layer::SystemAddress{2, 0, 13, 1}));
  // 4294967295 is the largest 32-bit value, so it parses; 4294967296 below does not.
  EXPECT_EQ(parseScsiAddress("4294967295:0:0:0"), (layer::SystemAddress{4294967295u, 0, 0, 0}));
  for (const char* bad : {"", "2:0:3", "2:0:3:0:1", "a:0:0:0", "2::3:0", "2:0:3:", "-1:0:0:0",
                          "4294967296:0:0:0", " 2:0:3:0"}) {
    EXPECT_EQ(parseScsiAddress(bad), std::nullopt) << bad;
  }
}

TEST(SysfsDevices, ListsCompleteEntriesInAddressOrderWithTheirIdentification) {
  FakeSgCalls calls({{.name = "sg3", .address = "5:0:0:0"},
                     {.name = "sg0", .address = "0:0:0:0", .type = "0", .vendor = "ATA     "},
                     {.name = "sg1", .address = "not-an-address"},
                     {.name = "sg2", .address = "2:0:1:0", .type = "x"}});
  // sg1's address and sg2's type "x" do not parse, leaving sg0 and sg3.
  const auto devices = listSgDevices(calls);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].node, "/dev/sg0");
  EXPECT_EQ(devices[0].type, 0);
  // The trailing spaces of the vendor field are trimmed.
  EXPECT_EQ(devices[0].vendor, "ATA");
  EXPECT_EQ(devices[1].node, "/dev/sg3");
  EXPECT_EQ(devices[1].type, 5);
  EXPECT_EQ(devices[1].description(), "KTV DVDRW JJX-573 1.01 (/dev/sg3, SCSI 5:0:0:0)");
  EXPECT_TRUE(calls.opens.empty());  // listing opens no node
}

}  // namespace
}  // namespace romlift::linux_sg
