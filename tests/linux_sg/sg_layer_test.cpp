// The Linux layer's devices: which nodes it opens and how, the address each drive gets, the
// route finding every drive, and what the user reads when a node does not open.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "drive/drive_table.h"
#include "fake_sg_calls.h"
#include "platform/linux_sg/sg_layer.h"
#include "route_command.h"

namespace romlift::linux_sg {
namespace {

using Address = layer::DeviceAddress;

// Each case gives a machine of fake nodes, the address the layer gives each device it carries
// (std::nullopt where it can give none), and the adapter and target of each drive the route puts
// in its table.
struct AddressingCase {
  const char* name;
  std::vector<FakeNode> machine;
  std::vector<std::optional<Address>> addresses;  // per carried device, in address order
  std::vector<DriveInfo> discovered;              // what the route (LUN 0 only) finds
};

class SgAddressing : public ::testing::TestWithParam<AddressingCase> {};

// Attaching for an update must raise no problem. Each carried device's address is then checked in
// order, and the route's drive table is compared entry by entry, adapter and target only.
TEST_P(SgAddressing, HostsAreAdaptersInOrderAndEveryDriveIsScanned) {
  const AddressingCase& c = GetParam();
  FakeSgCalls calls(c.machine);
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  EXPECT_TRUE(layer.attach(DriveUse::update).empty());
  ASSERT_EQ(layer.devices().size(), c.addresses.size());
  for (std::size_t i = 0; i < c.addresses.size(); ++i) {
    EXPECT_EQ(layer.address(i), c.addresses[i]) << layer.devices()[i].node;
  }

  const DiscoveredRoute found(layer);
  const DriveTable& drives = found.drives;
  ASSERT_EQ(drives.driveCount, c.discovered.size());
  for (std::size_t i = 0; i < c.discovered.size(); ++i) {
    EXPECT_EQ(drives.drives[i].hostAdapter, c.discovered[i].hostAdapter);
    EXPECT_EQ(drives.drives[i].target, c.discovered[i].target);
  }
}

// Host and channel pairs become adapters numbered in ascending order, whatever the node names. For
// example, sg4 at 5:0:0:0 and sg1 at 2:0:1:0 give host 2 adapter 0 and host 5 adapter 1. A device
// of type "0" is not carried. A LUN of 1 stays in the address, but the route scans only LUN 0, so
// that drive is not discovered. A target of 300 gets no address, yet its host still takes adapter
// 0, so host 1 becomes adapter 1.
INSTANTIATE_TEST_SUITE_P(Machines, SgAddressing,
                         ::testing::Values(AddressingCase{"OneDrive",
                                                          {{.name = "sg0", .address = "0:0:0:0"}},
                                                          {Address{0, 0, 0}},
                                                          {{0, 0}}},
                                           AddressingCase{"HostsInAscendingOrder",
                                                          {{.name = "sg4", .address = "5:0:0:0"},
                                                           {.name = "sg1", .address = "2:0:1:0"}},
                                                          {Address{0, 1, 0}, Address{1, 0, 0}},
                                                          {{0, 1}, {1, 0}}},
                                           AddressingCase{"ChannelsAreAdaptersOfTheirOwn",
                                                          {{.name = "sg0", .address = "3:0:4:0"},
                                                           {.name = "sg1", .address = "3:1:0:0"}},
                                                          {Address{0, 4, 0}, Address{1, 0, 0}},
                                                          {{0, 4}, {1, 0}}},
                                           AddressingCase{
                                               "DisksAreNotCarriedAndLunsStayTheirs",
                                               {{.name = "sg0", .address = "0:0:0:0", .type = "0"},
                                                {.name = "sg1", .address = "4:0:0:1"},
                                                {.name = "sg2", .address = "6:0:2:0"}},
                                               {Address{0, 0, 1}, Address{1, 2, 0}},
                                               {{1, 2}}},
                                           AddressingCase{"TargetBeyondAnAddress",
                                                          {{.name = "sg0", .address = "0:0:300:0"},
                                                           {.name = "sg1", .address = "1:0:7:0"}},
                                                          {std::nullopt, Address{1, 7, 0}},
                                                          {{1, 7}}}),
                         [](const auto& param) { return std::string(param.param.name); });

// Only sg1 should be opened, because sg0 is type "0". The inner scope ends the layer's life, and
// the open descriptors the fake records must all be closed by then.
TEST(SgLayer, OpensOnlyDriveNodesReadWriteNonBlockingAndExclusivelyAndClosesThem) {
  FakeSgCalls calls(
      {{.name = "sg0", .address = "0:0:0:0", .type = "0"}, {.name = "sg1", .address = "1:0:0:0"}});
  {
    std::ostringstream notices;
    SgLayer layer(calls, notices);
    layer.attach(DriveUse::update);
    ASSERT_EQ(calls.opens.size(), 1u);
    EXPECT_EQ(calls.opens[0].first, "/dev/sg1");
    EXPECT_EQ(calls.opens[0].second, O_RDWR | O_NONBLOCK | O_EXCL);
    EXPECT_EQ(calls.openFds.size(), 1u);
  }
  EXPECT_TRUE(calls.openFds.empty());
}

// Problems come back in node order, one per node that failed to open. EACCES and EPERM both map to
// "permission", and EBUSY maps to "busy". Only sg4 stays carried and reaches the route.
TEST(SgLayer, ANodeThatDoesNotOpenIsNamedWithWhatTheUserCanDoAndLeftOut) {
  FakeSgCalls calls({{.name = "sg1", .address = "1:0:0:0", .openError = EACCES},
                     {.name = "sg2", .address = "2:0:0:0", .openError = EBUSY},
                     {.name = "sg3", .address = "3:0:0:0", .openError = EPERM},
                     {.name = "sg4", .address = "4:0:0:0"}});
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  const auto problems = layer.attach(DriveUse::update);
  ASSERT_EQ(problems.size(), 3u);
  // Indices 0 and 2 are sg1 (EACCES) and sg3 (EPERM), so each node's number is its index plus one.
  for (const std::size_t denied : {0u, 2u}) {
    const std::string& message = problems[denied].message;
    EXPECT_EQ(problems[denied].reason, "permission");
    EXPECT_EQ(problems[denied].node, "/dev/sg" + std::to_string(denied + 1));
    EXPECT_NE(message.find("/dev/sg" + std::to_string(denied + 1)), std::string::npos);
    EXPECT_NE(message.find("permission denied"), std::string::npos);
    EXPECT_NE(message.find("as root"), std::string::npos);
    EXPECT_NE(message.find("read-write access"), std::string::npos);
  }
  // The busy problem carries the drive's identity and host number, so the user can tell which
  // drive another program holds.
  EXPECT_EQ(problems[1].reason, "busy");
  EXPECT_EQ(problems[1].vendor, "KTV");
  EXPECT_EQ(problems[1].product, "DVDRW JJX-573");
  EXPECT_EQ(problems[1].revision, "1.01");
  EXPECT_EQ(problems[1].host, 2u);
  EXPECT_EQ(problems[1].message,
            "romlift: cannot open /dev/sg2 for KTV DVDRW JJX-573 1.01 (/dev/sg2, SCSI 2:0:0:0): "
            "another program is using it. Close that program and start romlift again.");
  ASSERT_EQ(layer.devices().size(), 1u);
  EXPECT_EQ(layer.devices()[0].node, "/dev/sg4");
  EXPECT_EQ(DiscoveredRoute(layer).drives.driveCount, 1u);
}

// A machine with only a disk attaches without problems. The route then finds no drive and counts
// none as passed over.
TEST(SgLayer, NoDriveMeansTheRouteFindsNone) {
  FakeSgCalls calls({{.name = "sg0", .address = "0:0:0:0", .type = "0"}});
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  EXPECT_TRUE(layer.attach(DriveUse::update).empty());
  const DiscoveredRoute found(layer);
  EXPECT_EQ(found.drives.driveCount, 0u);
  EXPECT_EQ(found.drives.passedOver, 0u);
}

// With one drive chosen the others are set aside, in address order; once the table is full a
// drive is counted, so a machine with more drives is never taken for one judged whole.
TEST(SgRouteDiscovery, SetsTheOthersAsideForAChosenDriveAndCountsWhatTheTableCannotHold) {
  // The nodes are added in descending target order, so the layer's order of nodes is the reverse
  // of address order. There is one more drive than the table holds.
  std::vector<FakeNode> machine;
  for (int i = kDriveTableSize + 1; i > 0; --i) {
    machine.push_back(
        {.name = "sg" + std::to_string(i), .address = "4:0:" + std::to_string(i) + ":0"});
  }
  FakeSgCalls calls(machine);
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  ASSERT_TRUE(layer.attach(DriveUse::check).empty());

  const DiscoveredRoute all(layer);
  // The table keeps targets 1 to kDriveTableSize in ascending order. Target kDriveTableSize+1 has
  // no room, so it is counted in passedOver rather than dropped unseen.
  EXPECT_EQ(all.drives.driveCount, kDriveTableSize);
  EXPECT_EQ(all.drives.passedOver, 1u);
  for (std::uint8_t i = 0; i < kDriveTableSize; ++i) {
    EXPECT_EQ(all.drives.drives[i].target, i + 1);
  }

  // A fresh route discovers into a table with a chosen drive at adapter 0, target 7. That drive
  // becomes the only entry. All kDriveTableSize other drives go to notChosen, starting at target
  // 1, and none is counted as passed over.
  SgRoute route(layer);
  DriveTable chosen;
  chosen.chosen = DriveInfo{0, 7};
  route.discover(chosen);
  ASSERT_EQ(chosen.driveCount, 1u);
  EXPECT_EQ(chosen.drives[0].target, 7);
  EXPECT_EQ(chosen.notChosen.size(), kDriveTableSize);
  EXPECT_EQ(chosen.notChosen.front().target, 1);
  EXPECT_EQ(chosen.passedOver, 0u);
  // Drive 0 of this table is the chosen one, whatever the layer's order of devices.
  std::vector<std::uint8_t> data(36);
  // The inquiry (0x12, allocation length 36) for device 0 must reach /dev/sg7, the chosen drive's
  // node. Device 1 does not exist in this one-drive table, so a command for it is not sent.
  calls.onSgIo = [](const std::string& node, sg_io_hdr_t&) {
    EXPECT_EQ(node, "/dev/sg7");
    return 0;
  };
  EXPECT_TRUE(
      route.device(0).execute(routeCommand({0x12, 0, 0, 0, 36, 0}, Direction::in, data)).good);
  EXPECT_FALSE(
      route.device(1).execute(routeCommand({0x12, 0, 0, 0, 36, 0}, Direction::in, data)).sent);
}

// Once the run knows which drives it needs, the other nodes are closed for other programs; a
// command that still comes for one of them opens its node again.
TEST(SgRouteDiscovery, KeepsOnlyTheNodesOfTheDrivesNeeded) {
  // Two drives on host 1 share adapter 0, at targets 0 and 3. Their order in the drive table
  // follows target.
  FakeSgCalls calls({{.name = "sg1", .address = "1:0:0:0"}, {.name = "sg2", .address = "1:0:3:0"}});
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  ASSERT_TRUE(layer.attach(DriveUse::check).empty());
  DiscoveredRoute found(layer);
  ASSERT_EQ(found.drives.driveCount, 2u);

  // Keeping only target 3 closes sg1 (device 0) and leaves sg2 as the single open descriptor.
  found.route.keepOnly({DriveInfo{0, 3}});
  EXPECT_FALSE(layer.isOpen(0));
  EXPECT_TRUE(layer.isOpen(1));
  ASSERT_EQ(calls.openFds.size(), 1u);
  EXPECT_EQ(calls.openFds.begin()->second, "/dev/sg2");

  std::vector<std::uint8_t> data(36);
  // A command for device 0, the drive at target 0, reopens sg1. That gives three opens in all: two
  // at attach and one reopen.
  EXPECT_TRUE(found.route.device(0)
                  .execute(routeCommand({0x12, 0, 0, 0, 36, 0}, Direction::in, data))
                  .good);
  EXPECT_TRUE(layer.isOpen(0));
  EXPECT_EQ(calls.opens.size(), 3u);
}

}  // namespace
}  // namespace romlift::linux_sg
