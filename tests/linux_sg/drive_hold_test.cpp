// The drive held for its update: what the layer does to the kernel's CD-ROM driver and media
// polling around the first command that changes the drive, what it refuses, and what it keeps
// for a fatal signal. Every sysfs write goes to the fake, never to the machine's own sysfs.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drive/aspi.h"
#include "fake_sg_calls.h"
#include "platform/linux_sg/mount_table.h"
#include "platform/linux_sg/sg_layer.h"
#include "route_command.h"
#include "scsi/codes.h"

namespace romlift::linux_sg {
namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;

// The writes that take the drive, in this order: media polling turned off on its block device,
// then the CD-ROM driver unbound from its SCSI address.
const Writes kTaken = {{"/sys/block/sr0/events_poll_msecs", "0"},
                       {"/sys/bus/scsi/drivers/sr/unbind", "2:0:0:0"}};

// The block number 11:0 is what the mount table lines below must carry to count as this drive's
// disc.
FakeNode drive() {
  return {
      .name = "sg1", .address = "2:0:0:0", .driver = "sr", .block = "sr0", .blockNumber = "11:0"};
}

class DriveHoldTest : public ::testing::Test {
 protected:
  DriveHoldTest() {
    // The polling value read before the take; a failed take writes it back as "2000", without its
    // newline.
    calls.files["/sys/block/sr0/events_poll_msecs"] = "2000\n";
    // Only the root file system on 8:1 is mounted, so no disc is in the way.
    calls.mountTable = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  }
  void attach(DriveUse use = DriveUse::update) {
    // `found` was built from the old layer, so it is dropped before that layer is replaced.
    found.reset();
    layer = std::make_unique<SgLayer>(calls, notices, &emergency);
    unusable = layer->attach(use);
    found = std::make_unique<DiscoveredRoute>(*layer);
  }
  // How the drive went that was sent `cdb`: completed, or refused unsent.
  enum class Went { completed, refused };
  Went send(const std::vector<std::uint8_t>& cdb) {
    // One 16-byte buffer serves every command; the direction only tells the layer whether the
    // command changes the drive.
    std::vector<std::uint8_t> data(16);
    const Direction direction = scsi::changesDrive(cdb) ? Direction::out : Direction::in;
    const Outcome outcome = found->route.device(0).execute(routeCommand(cdb, direction, data));
    // The default answer has good status, so a sent command always completes, and not being sent
    // is the only failure left.
    EXPECT_EQ(outcome.sent, outcome.good);
    return outcome.sent ? Went::completed : Went::refused;
  }
  std::vector<std::string> sentCdbs;
  FakeSgCalls calls{{drive()}};
  std::ostringstream notices;
  ReleaseWrites emergency;
  std::unique_ptr<SgLayer> layer;
  std::unique_ptr<DiscoveredRoute> found;
  std::vector<UnusableDrive> unusable;

  void recordCommands() {
    // Records each command's first byte as two hex digits, so the tests can tell which commands
    // reached the drive and which were refused first.
    calls.onSgIo = [this](const std::string&, sg_io_hdr_t& request) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", request.cmdp[0]);
      sentCdbs.emplace_back(hex);
      // Only INQUIRY gets data; every other command succeeds with its buffer left as it was.
      if (request.cmdp[0] != 0x12) return 0;
      // The drive's standard INQUIRY: a CD/DVD device.
      static_cast<std::uint8_t*>(request.dxferp)[0] = aspi::DTYPE_CDROM;
      return 0;
    };
  }
};

TEST_F(DriveHoldTest, TakenBeforeTheFirstChangeAndGivenBackWhenTheRunEnds) {
  recordCommands();
  attach();
  ASSERT_TRUE(unusable.empty());
  EXPECT_EQ(send({0x12, 0, 0, 0, 16, 0}), Went::completed);
  // Differs from the next command only in its third byte, yet changes nothing, so it takes no
  // hold.
  EXPECT_EQ(send({0xF3, 0x0F, 0x00, 0, 0, 0}), Went::completed);
  EXPECT_TRUE(calls.writes.empty());  // reading a drive holds nothing

  EXPECT_EQ(send({0xF3, 0x0F, 0x01, 0, 0, 0}), Went::completed);
  EXPECT_EQ(calls.writes, kTaken);
  // Polling went with the block device; only the driver has to come back.
  EXPECT_EQ(emergency.listed(), "/sys/bus/scsi/drivers/sr/bind=2:0:0:0\n");
  EXPECT_EQ(send({0x3B, 0x05, 0, 0, 0, 0}), Went::completed);
  // The second changing command finds the drive already held.
  EXPECT_EQ(calls.writes.size(), 2u);  // taken once
  EXPECT_EQ(sentCdbs, (std::vector<std::string>{"12", "F3", "F3", "3B"}));

  // Identification is over: the held drive stays open even when the run no longer needs it.
  layer->keepOnly({});
  // The fd still open is the held drive's.
  EXPECT_EQ(calls.openFds.size(), 1u);
  found.reset();
  // Destroying the layer binds the driver again, closes the node and empties the emergency list,
  // with no notice.
  layer.reset();
  Writes all = kTaken;
  all.emplace_back("/sys/bus/scsi/drivers/sr/bind", "2:0:0:0");
  EXPECT_EQ(calls.writes, all);
  EXPECT_TRUE(calls.openFds.empty());
  EXPECT_EQ(emergency.listed(), "");
  EXPECT_EQ(notices.str(), "");
}

TEST_F(DriveHoldTest, ADiscMountedSinceTheStartIsRefusedWithoutSendingAnythingThatChangesIt) {
  recordCommands();
  attach();
  // Added after attach, so the mount is caught at the first change. In mountinfo, \040 is an
  // escaped space, which the notice prints as a plain space.
  calls.mountTable += "90 21 11:0 / /media/a\\040disc ro - iso9660 /dev/sr0 ro\n";
  EXPECT_EQ(send({0xF3, 0x0F, 0x01, 0, 0, 0}), Went::refused);
  EXPECT_EQ(send({0x3B, 0x05, 0, 0, 0, 0}), Went::refused);
  EXPECT_EQ(send({0x12, 0, 0, 0, 16, 0}), Went::completed);  // it may still be read
  // Only INQUIRY reached the drive; both changing commands were stopped before SG_IO.
  EXPECT_EQ(sentCdbs, std::vector<std::string>{"12"});
  EXPECT_TRUE(calls.writes.empty());
  EXPECT_EQ(notices.str(),
            "romlift: nothing that changes KTV DVDRW JJX-573 1.01 (/dev/sg1, SCSI 2:0:0:0) is "
            "sent: its disc is mounted at /media/a disc. Unmount it (umount /media/a disc) and "
            "start romlift again.\n");
}

TEST_F(DriveHoldTest, ADriverThatDoesNotLetGoRefusesTheChangeAndRestoresPolling) {
  recordCommands();
  // The unbind is still recorded as a write; it just returns EBUSY.
  calls.writeErrors["/sys/bus/scsi/drivers/sr/unbind"] = EBUSY;
  attach();
  EXPECT_EQ(send({0x3B, 0x05, 0, 0, 0, 0}), Went::refused);
  EXPECT_TRUE(sentCdbs.empty());
  Writes expected = kTaken;
  expected.emplace_back("/sys/block/sr0/events_poll_msecs", "2000");
  // Polling is turned off, the unbind fails, and polling is put back to the value that was read.
  EXPECT_EQ(calls.writes, expected);
  // Nothing is held, so nothing is left for a fatal signal.
  EXPECT_EQ(emergency.listed(), "");
  EXPECT_NE(notices.str().find("could not be detached"), std::string::npos) << notices.str();
}

TEST_F(DriveHoldTest, ADriverThatDoesNotComeBackIsNamedWithTheCommandThatAttachesIt) {
  recordCommands();
  calls.writeErrors["/sys/bus/scsi/drivers/sr/bind"] = ENODEV;
  attach();
  EXPECT_EQ(send({0x3B, 0x05, 0, 0, 0, 0}), Went::completed);
  // The failed bind comes back as one problem, which names the shell command that attaches the
  // driver by hand.
  const auto problems = layer->releaseHolds();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("echo 2:0:0:0 > /sys/bus/scsi/drivers/sr/bind"), std::string::npos);
}

// What an update run refuses before it opens a node, and what a check (which changes nothing)
// takes all the same.
struct ObstacleCase {
  // The test name that the instantiation below takes from each case.
  const char* name;
  std::string mountTable;
  bool mountTableReadable;
  bool sysfsWritable;
  const char* reason;  // empty: the drive is used
  // A part of the unusable drive's message, searched for as a substring.
  const char* says;
};

class HoldObstacles : public DriveHoldTest, public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(HoldObstacles, RefuseAnUpdateButNotACheck) {
  const ObstacleCase& c = GetParam();
  calls.mountTable = c.mountTable;
  calls.mountTableReadable = c.mountTableReadable;
  calls.sysfsWritable = c.sysfsWritable;
  attach(DriveUse::update);
  // An empty reason means the update may use the drive.
  if (*c.reason == '\0') {
    EXPECT_TRUE(unusable.empty());
  } else {
    ASSERT_EQ(unusable.size(), 1u);
    EXPECT_EQ(unusable[0].reason, c.reason);
    EXPECT_NE(unusable[0].message.find(c.says), std::string::npos) << unusable[0].message;
    // Refused before any node is opened, so the layer has no devices.
    EXPECT_TRUE(calls.opens.empty());
    EXPECT_EQ(layer->devices().size(), 0u);
  }
  calls.opens.clear();
  // A fresh layer in check mode: none of the obstacles stop it, and it opens exactly the one node.
  attach(DriveUse::check);
  EXPECT_TRUE(unusable.empty());
  EXPECT_EQ(calls.opens.size(), 1u);
}

// "11:01" and the 8:0 mount do not match 11:0 as text, so neither blocks the drive. \033 is an
// escaped control character, which the message shows as \x1B. An unreadable table counts as
// mounted, and an unwritable sysfs means the drive cannot be held.
INSTANTIATE_TEST_SUITE_P(
    Cases, HoldObstacles,
    ::testing::Values(
        ObstacleCase{"NothingInTheWay", "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n", true, true, "",
                     ""},
        ObstacleCase{"AnotherDeviceMountedWithTheSameMinor",
                     "30 1 8:0 / /mnt rw - ext4 /dev/sda rw\n90 1 11:01 / /x ro - x y ro\n", true,
                     true, "", ""},
        ObstacleCase{"DiscMounted", "90 21 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n", true, true,
                     "mounted", "its disc is mounted at /media/cd. Unmount it"},
        ObstacleCase{"MountPointEscaped", "90 21 11:0 / /media/\\033[2J ro - iso9660 /dev/sr0 ro\n",
                     true, true, "mounted", "mounted at /media/\\x1B[2J."},
        ObstacleCase{"MountTableUnreadable", "", false, true, "mounted",
                     "a mounted disc cannot be ruled out"},
        ObstacleCase{"DriverCannotBeDetached", "", true, false, "cannotHold",
                     "Run romlift as root"}),
    [](const auto& param) { return std::string(param.param.name); });

// Without the sg driver a check reaches the drive through its block node, shared with the
// kernel's driver; an update does not use it at all, and nothing that changes a drive goes there.
TEST_F(DriveHoldTest, WithoutTheSgDriverOnlyACheckReachesTheDriveThroughItsBlockNode) {
  recordCommands();
  // With no scsi_generic class, the fake lists and opens only the block nodes.
  calls.sgLoaded = false;
  attach(DriveUse::update);
  ASSERT_EQ(unusable.size(), 1u);
  EXPECT_EQ(unusable[0].reason, "noSgDriver");
  EXPECT_EQ(unusable[0].node, "/dev/sr0");
  EXPECT_NE(unusable[0].message.find("modprobe sg"), std::string::npos);
  EXPECT_TRUE(calls.opens.empty());

  attach(DriveUse::check);
  EXPECT_TRUE(unusable.empty());
  ASSERT_EQ(calls.opens.size(), 1u);
  // The block node is opened read-write and non-blocking.
  EXPECT_EQ(calls.opens[0], (std::pair<std::string, int>{"/dev/sr0", O_RDWR | O_NONBLOCK}));
  EXPECT_NE(notices.str().find("is checked through /dev/sr0"), std::string::npos);
  EXPECT_EQ(send({0x12, 0, 0, 0, 16, 0}), Went::completed);
  EXPECT_EQ(send({0x3B, 0x05, 0, 0, 0, 0}), Went::refused);
  EXPECT_EQ(sentCdbs, std::vector<std::string>{"12"});
  // No driver or polling hold is taken on the shared block node.
  EXPECT_TRUE(calls.writes.empty());
}

TEST(ReleaseWritesTest, KeepsWhatFitsAndForgetsWhatIsRemoved) {
  ReleaseWrites writes;
  // Each entry takes one of a fixed number of slots and, on success, returns a handle for remove.
  const auto first = writes.add("/sys/bus/scsi/drivers/sr/bind", "2:0:0:0");
  const auto second = writes.add("/sys/block/sr1/events_poll_msecs", "-1");
  ASSERT_TRUE(first && second);
  // A path of kPathLength characters, or a text of kTextLength characters, does not fit.
  EXPECT_FALSE(writes.add(std::string(ReleaseWrites::kPathLength, 'p'), "x"));
  EXPECT_FALSE(writes.add("/p", std::string(ReleaseWrites::kTextLength, 't')));
  writes.remove(*first);
  // Listed as "path=text" lines; the removed entry is gone.
  EXPECT_EQ(writes.listed(), "/sys/block/sr1/events_poll_msecs=-1\n");
  // After the removal one slot is in use, so kSlots - 1 more adds fill the table and the next one
  // fails.
  for (std::size_t i = 1; i < ReleaseWrites::kSlots; ++i) EXPECT_TRUE(writes.add("/p", "t"));
  EXPECT_FALSE(writes.add("/p", "t"));
}

TEST(MountTable, FindsTheMountOfADeviceByItsNumber) {
  const std::string table =
      "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "90 21 11:1 / /media/user/My\\040Disc ro - udf /dev/sr1 ro\n"
      "91 21 11:10 / /other ro - udf /dev/sr10 ro\n"
      "broken line\n";
  // The \040 escape is decoded, and the device number must match the whole field, so "11:1" does
  // not pick up 11:10.
  EXPECT_EQ(mountPointIn(table, "11:1"), "/media/user/My Disc");
  EXPECT_EQ(mountPointIn(table, "11:10"), "/other");
  // A line that cannot be parsed is skipped, and an empty number matches nothing.
  EXPECT_EQ(mountPointIn(table, "11:0"), std::nullopt);
  EXPECT_EQ(mountPointIn(table, ""), std::nullopt);
}

}  // namespace
}  // namespace romlift::linux_sg
