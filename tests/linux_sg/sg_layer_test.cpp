// The Linux layer's devices: which nodes it opens and how, the ASPI address each drive gets,
// discovery finding every drive, and what the user reads when a node does not open.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "fake_sg_calls.h"
#include "fake_system.h"
#include "platform/layer/layer_system.h"
#include "platform/linux_sg/sg_layer.h"

namespace romlift::linux_sg {
namespace {

using Aspi = layer::PassThroughLayer::AspiAddress;

struct AddressingCase {
  const char* name;
  std::vector<FakeNode> machine;
  std::vector<std::optional<Aspi>> addresses;  // per carried device, in address order
  std::uint8_t adapters;
  std::uint8_t maxTargets;
  std::vector<DriveInfo> discovered;  // what discovery (LUN 0 only) finds
};

class SgAddressing : public ::testing::TestWithParam<AddressingCase> {};

TEST_P(SgAddressing, HostsAreAdaptersInOrderAndEveryDriveIsScanned) {
  const AddressingCase& c = GetParam();
  FakeSgCalls calls(c.machine);
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  EXPECT_TRUE(layer.attach(DriveUse::update).empty());
  ASSERT_EQ(layer.devices().size(), c.addresses.size());
  for (std::size_t i = 0; i < c.addresses.size(); ++i) {
    EXPECT_EQ(layer.aspiAddress(i), c.addresses[i]) << layer.devices()[i].node;
  }
  EXPECT_EQ(layer.adapterCount(), c.adapters);
  EXPECT_EQ(layer.maxTargets(), c.maxTargets);

  test::FakeSystem host;
  layer::LayerRoute route(layer::RouteSlot::builtIn, layer);
  layer::LayerSystem system(host, route.entryPoints(), layer::LayerChoice::libraryThenBuiltIn);
  AspiLink aspi;
  DriveTable drives;
  discoverDrives(system, aspi, drives);
  ASSERT_EQ(drives.driveCount, c.discovered.size());
  for (std::size_t i = 0; i < c.discovered.size(); ++i) {
    EXPECT_EQ(drives.drives[i].hostAdapter, c.discovered[i].hostAdapter);
    EXPECT_EQ(drives.drives[i].target, c.discovered[i].target);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Machines, SgAddressing,
    ::testing::Values(
        AddressingCase{
            "OneDrive", {{.name = "sg0", .address = "0:0:0:0"}}, {Aspi{0, 0, 0}}, 1, 1, {{0, 0}}},
        AddressingCase{
            "HostsInAscendingOrder",
            {{.name = "sg4", .address = "5:0:0:0"}, {.name = "sg1", .address = "2:0:1:0"}},
            {Aspi{0, 1, 0}, Aspi{1, 0, 0}},
            2,
            2,
            {{0, 1}, {1, 0}}},
        // The target count comes from the highest target anywhere, so the adapter that
        // answers last does not hide a drive behind a high target on another.
        AddressingCase{
            "ChannelsAreAdaptersOfTheirOwn",
            {{.name = "sg0", .address = "3:0:4:0"}, {.name = "sg1", .address = "3:1:0:0"}},
            {Aspi{0, 4, 0}, Aspi{1, 0, 0}},
            2,
            5,
            {{0, 4}, {1, 0}}},
        AddressingCase{"DisksAreNotCarriedAndLunsStayTheirs",
                       {{.name = "sg0", .address = "0:0:0:0", .type = "0"},
                        {.name = "sg1", .address = "4:0:0:1"},
                        {.name = "sg2", .address = "6:0:2:0"}},
                       {Aspi{0, 0, 1}, Aspi{1, 2, 0}},
                       2,
                       3,
                       {{1, 2}}},
        AddressingCase{
            "TargetBeyondAnAspiAddress",
            {{.name = "sg0", .address = "0:0:300:0"}, {.name = "sg1", .address = "1:0:7:0"}},
            {std::nullopt, Aspi{1, 7, 0}},
            2,
            8,
            {{1, 7}}}),
    [](const auto& param) { return std::string(param.param.name); });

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

TEST(SgLayer, ANodeThatDoesNotOpenIsNamedWithWhatTheUserCanDoAndLeftOut) {
  FakeSgCalls calls({{.name = "sg1", .address = "1:0:0:0", .openError = EACCES},
                     {.name = "sg2", .address = "2:0:0:0", .openError = EBUSY},
                     {.name = "sg3", .address = "3:0:0:0", .openError = EPERM},
                     {.name = "sg4", .address = "4:0:0:0"}});
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  const auto problems = layer.attach(DriveUse::update);
  ASSERT_EQ(problems.size(), 3u);
  for (const std::size_t denied : {0u, 2u}) {
    const std::string& message = problems[denied].message;
    EXPECT_EQ(problems[denied].reason, "permission");
    EXPECT_EQ(problems[denied].node, "/dev/sg" + std::to_string(denied + 1));
    EXPECT_NE(message.find("/dev/sg" + std::to_string(denied + 1)), std::string::npos);
    EXPECT_NE(message.find("permission denied"), std::string::npos);
    EXPECT_NE(message.find("as root"), std::string::npos);
    EXPECT_NE(message.find("read-write access"), std::string::npos);
  }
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
  EXPECT_EQ(layer.supportInfo(), std::uint32_t{aspi::SS_COMP} << 8 | 1);
}

TEST(SgLayer, NoDriveMeansNoAdapter) {
  FakeSgCalls calls({{.name = "sg0", .address = "0:0:0:0", .type = "0"}});
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  EXPECT_TRUE(layer.attach(DriveUse::update).empty());
  EXPECT_EQ(layer.supportInfo(), std::uint32_t{aspi::SS_NO_ADAPTERS} << 8);
}

}  // namespace
}  // namespace romlift::linux_sg
