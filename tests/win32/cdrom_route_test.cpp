// The CD-ROM route over fake devices: which devices it opens and the drives they are, the
// pass-through request each command becomes, every fact of its outcome (sent or refused unsent,
// the statuses, the whole sense, the bytes that really came back, as far as the procedure's own
// commands), time-outs, aligned buffers, exclusive use, refused access and a drive that goes away
// and comes back.
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cases.h"
#include "check.h"
#include "drive/aspi.h"
#include "drive/commands.h"
#include "drive/drive_table.h"
#include "fake_device_io.h"
#include "platform/win32/passthrough/cdrom_route.h"

namespace romlift::win32::test {

namespace {

using e2e::Checks;
using std::chrono::seconds;

FakeCdrom cdrom(const std::string& name, UCHAR port, UCHAR pathId, UCHAR targetId, UCHAR lun) {
  FakeCdrom device;
  device.name = name;
  device.port = port;
  device.pathId = pathId;
  device.targetId = targetId;
  device.lun = lun;
  return device;
}

// `cdb` padded with zeros to the 12 bytes every command block has; `data` the caller's bytes.
Command command(const std::vector<std::uint8_t>& cdb, Direction direction,
                std::span<std::uint8_t> data = {}) {
  Command made;
  std::copy_n(cdb.begin(), std::min(cdb.size(), made.cdb.size()), made.cdb.begin());
  made.direction = direction;
  made.data = data;
  return made;
}

Outcome inquiry(Device& drive, std::span<std::uint8_t> data) {
  return drive.execute(
      command({0x12, 0, 0, 0, static_cast<std::uint8_t>(data.size()), 0}, Direction::in, data));
}

Outcome testUnitReady(Device& drive) {
  return drive.execute(command({0x00}, Direction::none));
}

Outcome writeBuffer(Device& drive, std::span<std::uint8_t> data) {
  return drive.execute(command({0x3B, 0x05}, Direction::out, data));
}

std::vector<std::pair<int, int>> addressesOf(const std::vector<DriveInfo>& drives) {
  std::vector<std::pair<int, int>> addresses;
  for (const DriveInfo& drive : drives) addresses.emplace_back(drive.hostAdapter, drive.target);
  return addresses;
}

std::vector<std::pair<int, int>> addressesOf(const DriveTable& table) {
  return addressesOf(
      std::vector<DriveInfo>(table.drives.begin(), table.drives.begin() + table.driveCount));
}

// Ports 1, 3 and 7 carry drives; port 3 like a SATA controller (a path per drive, two LUNs at
// one of them), port 7 a drive at LUN 1 only.
FakeDeviceIo sixDevices() {
  FakeDeviceIo io;
  io.otherNames = {"C:", "PhysicalDrive0", "CdRom", "CdRomX", "CdRom2x", "Harddisk0Partition1"};
  io.devices = {cdrom("CdRom0", 3, 0, 0, 0),  cdrom("CdRom1", 1, 0, 1, 0),
                cdrom("CdRom10", 3, 2, 0, 0), cdrom("CdRom2", 1, 0, 0, 0),
                cdrom("CdRom4", 7, 0, 0, 1),  cdrom("CdRom5", 3, 0, 0, 1)};
  return io;
}

void addressing(Checks& checks) {
  FakeDeviceIo io = sixDevices();
  {
    CdromRoute route(io);
    // The reference must keep working through the later discovery, since the first pass of the
    // loop below uses it as drive 0.
    Device& first = route.device(0);  // taken before discovery, as the drives' front does
    // Making a Device must not open anything; devices are opened only by discover.
    checks.expect(io.opened.empty(), "nothing opened before discovery");
    DriveTable drives;
    route.discover(drives);
    const std::vector<std::string> order = {"\\\\.\\CdRom0", "\\\\.\\CdRom1", "\\\\.\\CdRom2",
                                            "\\\\.\\CdRom4", "\\\\.\\CdRom5", "\\\\.\\CdRom10"};
    // Devices are opened by their number: 0, 1, 2, 4, 5, 10. Sorting the names as text would put
    // CdRom10 right after CdRom1. CdRom4 and CdRom5 are opened too, although neither becomes a
    // drive.
    checks.expect(io.opened == order, "devices opened once, in the order of their numbers");
    // Adapters: (port 1, path 0), (3, 0), (3, 2), (7, 0); the drives at LUN 0 only.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {2, 0}};
    // Traced: drive 0 is (0,0), CdRom2 at port 1 target 0. Drive 1 is (0,1), CdRom1. Drive 2 is
    // (1,0), CdRom0. Drive 3 is (2,0), CdRom10. CdRom5 shares CdRom0's path and target but is LUN
    // 1, so it is not a drive.
    checks.expect(addressesOf(drives) == expected, "the drives at LUN 0, by address");
    // reached[i] is the device that drive index i must send to, taken from the address trace
    // above.
    const char* reached[] = {"CdRom2", "CdRom1", "CdRom0", "CdRom10"};
    for (std::uint8_t i = 0; i < 4; ++i) {
      std::uint8_t data[36] = {};
      // Index 0 goes through the reference taken before discovery, which shows it now points at
      // the discovered drive.
      Device& drive = i == 0 ? first : route.device(i);
      const std::string name = "drive " + std::to_string(i);
      checks.expect(inquiry(drive, data).good, name + ": INQUIRY");
      // The newest recorded pass-through names the device the route really used.
      checks.expectText(io.passThroughs().back().device, reached[i], name + ": reaches");
    }
    const std::size_t sent = io.passThroughs().size();
    std::uint8_t data[36] = {};
    // Indexes at or beyond driveCount still give a Device, but its commands come back with sent
    // false.
    checks.expect(!inquiry(route.device(4), data).sent, "no fifth drive: refused unsent");
    checks.expect(!inquiry(route.device(200), data).sent, "no drive 200: refused unsent");
    checks.expect(io.passThroughs().size() == sent, "nothing sent where no drive is");

    DriveTable again;
    route.discover(again);
    checks.expect(addressesOf(again) == expected, "a second discovery: the same drives");
    // Still six: the second discovery reuses the handles it already holds and opens nothing new.
    checks.expectNumber(static_cast<long long>(io.opened.size()), 6, "each device opened once");

    DriveTable chosen;
    // (1,0) is CdRom0 in the trace above. Choosing it leaves the table with that one drive.
    chosen.chosen = DriveInfo{1, 0};
    route.discover(chosen);
    checks.expect(addressesOf(chosen) == std::vector<std::pair<int, int>>{{1, 0}},
                  "one drive chosen: the table holds it alone");
    const std::vector<std::pair<int, int>> others = {{0, 0}, {0, 1}, {2, 0}};
    // The drives that were not chosen keep their address order.
    checks.expect(addressesOf(chosen.notChosen) == others, "the others, not chosen");
    // Once a drive is chosen, index 0 means that drive, so drive 0's INQUIRY now reaches CdRom0
    // rather than CdRom2.
    checks.expect(
        inquiry(route.device(0), data).good && io.passThroughs().back().device == "CdRom0",
        "drive 0 is now the chosen one");
  }
  // The route has been destroyed at the end of the block. A count of zero shows it closed every
  // handle it opened.
  checks.expectNumber(io.openHandles, 0, "every device closed with the route");
}

void devicesPassedOver(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 2, 0, 0, 0), cdrom("CdRom1", 4, 0, 0, 0),
                cdrom("CdRom2", 5, 0, 0, 0)};
  io.device("CdRom0").openError = ERROR_FILE_NOT_FOUND;  // gone since it was listed
  io.device("CdRom1").hasAddress = false;                // no SCSI address to give
  {
    CdromRoute route(io);
    DriveTable drives;
    route.discover(drives);
    // CdRom2 sits on port 5, yet it is adapter 0. Adapter numbers come from the order of the
    // addressed devices, not from the port numbers.
    checks.expect(addressesOf(drives) == std::vector<std::pair<int, int>>{{0, 0}},
                  "only CdRom2 counts, at 0:0");
    // A device that has vanished is not an access refusal, so it adds nothing to the notice.
    checks.expectText(route.takeAccessNotice(), "", "nothing refused");
    // One handle is still open: CdRom2's, held by the route. CdRom1 was opened and then closed
    // because it had no address.
    checks.expectNumber(io.openHandles, 1, "the device without address is closed at once");
  }
  checks.expectNumber(io.openHandles, 0, "every device closed with the route");

  // With no devices listed at all, discovery finds nothing, and every index has to refuse.
  FakeDeviceIo none;
  CdromRoute empty(none);
  DriveTable drives;
  empty.discover(drives);
  checks.expectNumber(drives.driveCount, 0, "no CD-ROM device: no drive");
  checks.expect(!testUnitReady(empty.device(0)).sent, "no drive 0: refused unsent");
}

// Each way a command can end, as the procedure reads it.
void outcomes(Checks& checks) {
  // Each sense byte has a distinct value (0x70 + position), so a byte copied from the wrong
  // position is caught.
  std::vector<std::uint8_t> sense(40);
  for (std::size_t i = 0; i < sense.size(); ++i) sense[i] = static_cast<std::uint8_t>(0x70 + i);
  // Each row gives what the fake system does (error, SCSI status, sense written) and what the
  // Outcome must show for it.
  struct Row {
    const char* name;
    DWORD error;
    UCHAR scsiStatus;
    std::size_t senseGiven;  // bytes of sense data the system wrote
    bool good, timedOut;
    std::uint8_t hostStatus, targetStatus;
    // Only the leading senseKept bytes may carry sense; every later byte of outcome.sense must be
    // zero.
    std::size_t senseKept;
    std::size_t received;
  };
  // Examples. With 40 sense bytes given, only kSenseSize are kept. A busy status with 18 bytes of
  // sense keeps none. A system error returns 0 received, because the fake fails before it copies
  // its 36 bytes.
  const Row rows[] = {
      {"good", ERROR_SUCCESS, 0x00, 0, true, false, 0x00, 0x00, 0, 36},
      {"check condition", ERROR_SUCCESS, 0x02, 18, false, false, 0x00, 0x02, 18, 36},
      {"check condition, all the sense the outcome holds", ERROR_SUCCESS, 0x02, 40, false, false,
       0x00, 0x02, kSenseSize, 36},
      {"drive busy: no sense of its own", ERROR_SUCCESS, 0x08, 18, false, false, 0x00, 0x08, 0, 36},
      {"reservation conflict", ERROR_SUCCESS, 0x18, 0, false, false, 0x00, 0x18, 0, 36},
      {"system time-out", ERROR_SEM_TIMEOUT, 0, 0, false, true, aspi::HASTAT_TIMEOUT, 0, 0, 0},
      {"device gone", ERROR_DEVICE_NOT_CONNECTED, 0, 0, false, false, aspi::HASTAT_SEL_TO, 0, 0, 0},
      {"not ready", ERROR_NOT_READY, 0, 0, false, false, aspi::HASTAT_SEL_TO, 0, 0, 0},
      {"no such device", ERROR_DEV_NOT_EXIST, 0, 0, false, false, aspi::HASTAT_SEL_TO, 0, 0, 0},
      {"refused", ERROR_ACCESS_DENIED, 0, 0, false, false, aspi::HASTAT_SEL_TO, 0, 0, 0},
      {"busy", ERROR_BUSY, 0, 0, false, false, aspi::HASTAT_SEL_TO, 0, 0, 0},
      {"adapter refuses the request", ERROR_INVALID_PARAMETER, 0, 0, false, false,
       aspi::HASTAT_PHASE_ERR, 0, 0, 0},
      {"device error", ERROR_IO_DEVICE, 0, 0, false, false, aspi::HASTAT_PHASE_ERR, 0, 0, 0},
  };
  for (const Row& row : rows) {
    FakeDeviceIo io;
    io.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
    FakeCdrom& device = io.device("CdRom0");
    device.passThroughError = row.error;
    device.scsiStatus = row.scsiStatus;
    device.sense.assign(sense.begin(), sense.begin() + static_cast<std::ptrdiff_t>(row.senseGiven));
    // Every row has 36 bytes ready, so whatever a row receives depends only on how the command
    // ended.
    device.dataIn = std::vector<std::uint8_t>(36, 0x41);
    CdromRoute route(io);
    DriveTable drives;
    route.discover(drives);
    std::uint8_t data[36] = {};
    const Outcome outcome = inquiry(route.device(0), data);
    const std::string name = row.name;
    // Sent stays true even when the system call fails, because the request did reach the system.
    checks.expect(outcome.sent, name + ": sent");
    checks.expect(outcome.good == row.good, name + ": good");
    checks.expect(outcome.timedOut == row.timedOut, name + ": timed out");
    checks.expectNumber(outcome.hostStatus, row.hostStatus, name + ": host status");
    checks.expectNumber(outcome.targetStatus, row.targetStatus, name + ": target status");
    // The check stops at the first wrong byte, so a bad row reports one failure rather than up to
    // kSenseSize.
    for (std::size_t i = 0; i < outcome.sense.size(); ++i) {
      if (outcome.sense[i] != (i < row.senseKept ? sense[i] : 0)) {
        checks.fail(name + ": sense byte " + std::to_string(i));
        break;
      }
    }
    checks.expectNumber(static_cast<long long>(outcome.received),
                        static_cast<long long>(row.received), name + ": bytes received");
  }
}

// The bytes that really came: a short or an empty answer reaches the procedure as one, and its
// commands take no answer from it; a command the route refuses reaches it as not sent.
void answersAsTheyCame(Checks& checks) {
  struct Row {
    const char* name;
    std::size_t given;  // bytes the drive sends of the 128 asked
    bool answered;      // the information block is read
  };
  // The call asks for 128 bytes. Only a reply of exactly 128 bytes is read as a block, and even
  // 127 is not.
  const Row rows[] = {
      {"whole information block", 128, true},
      {"short information block", 100, false},
      {"one byte short", 127, false},
      {"empty information block", 0, false},
  };
  for (const Row& row : rows) {
    FakeDeviceIo io;
    io.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
    io.device("CdRom0").dataIn = std::vector<std::uint8_t>(row.given, 0x5A);
    CdromRoute route(io);
    DriveTable drives;
    route.discover(drives);
    // The link binds drive 0 to a 7 s time-out. The procedure's commands go out through it.
    DriveLink link{route.device(0), seconds(7)};
    const Reply<InfoBlock> reply = readInfoBlock(link, 7);
    const std::string name = row.name;
    checks.expect(reply.outcome.sent && reply.outcome.good, name + ": completed");
    // received must report what the fake really sent, not the 128 bytes that were asked for.
    checks.expectNumber(static_cast<long long>(reply.outcome.received),
                        static_cast<long long>(row.given), name + ": bytes received");
    checks.expect(reply.answer.has_value() == row.answered, name + ": read as a block");
  }

  // An INQUIRY answer that stops before the identity ends: the identity is not the drive's.
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
  // Twenty bytes of spaces with two bytes set, which is far shorter than the length asked for.
  std::vector<std::uint8_t> shortInquiry(20, 0x20);
  shortInquiry[0] = 0x05;
  shortInquiry[4] = 91;  // the drive says more follows than it sent
  io.device("CdRom0").dataIn = shortInquiry;
  CdromRoute route(io);
  DriveTable drives;
  route.discover(drives);
  DriveLink link{route.device(0), seconds(7)};
  // The call asks for kInquiryLength bytes, but the fake has only 20 to give.
  const Reply<InquiryAnswer> answer = inquiry(link, kInquiryLength, 0);
  checks.expectNumber(static_cast<long long>(answer.outcome.received), 20, "short INQUIRY");
  // The answer is still given, but flagged, so no identity built from the missing bytes passes as
  // the drive's.
  checks.expect(answer.answer && !answer.answer->identityComplete,
                "short INQUIRY: the identity is not complete");

  // Refused unsent: no drive there, more than one command moves, once the run is done.
  std::vector<std::uint8_t> huge(kMaxTransferLength + 1);
  // Only one drive was discovered, so index 1 has no drive behind it.
  DriveLink absent{route.device(1), seconds(7)};
  const std::size_t sent = io.passThroughs().size();
  checks.expect(!readInfoBlock(absent, 7).outcome.sent, "no drive 1: not sent");
  // setTimeout reports false when the index has no drive.
  checks.expect(!route.setTimeout(1, seconds(7)), "no drive 1: no time-out");
  // A transfer one byte over kMaxTransferLength is refused before any request is built.
  checks.expect(!writeBuffer(route.device(0), huge).sent, "too much data: not sent");
  // After release, the link made earlier still holds route.device(0), and that device must now
  // refuse.
  route.release();
  const Reply<InfoBlock> late = readInfoBlock(link, 7);
  checks.expect(!late.outcome.sent && !late.answer, "after release: not sent, no answer");
  checks.expect(!route.setTimeout(0, seconds(7)), "after release: no time-out");
  // The count was taken before the five refusals above; none of them reached the fake.
  checks.expect(io.passThroughs().size() == sent, "nothing refused reached the system");
}

void requestMapping(Checks& checks) {
  FakeDeviceIo io;
  // Port 0, path 1, target 2. As the only device it is adapter 0, but the system must still be
  // given path 1.
  io.devices = {cdrom("CdRom0", 0, 1, 2, 0)};  // adapter 0, target 2
  io.device("CdRom0").dataIn = {1, 2, 3, 4};
  CdromRoute route(io);
  DriveTable drives;
  route.discover(drives);

  struct Row {
    const char* name;
    Direction direction;
    std::size_t length;
    UCHAR dataIn;
  };
  // The last row shows that a zero length overrides the direction: the data direction is
  // unspecified and the buffer null.
  const Row rows[] = {
      {"data in", Direction::in, 4, SCSI_IOCTL_DATA_IN},
      {"data out", Direction::out, 8, SCSI_IOCTL_DATA_OUT},
      {"no data", Direction::none, 0, SCSI_IOCTL_DATA_UNSPECIFIED},
      {"no data, a direction given", Direction::in, 0, SCSI_IOCTL_DATA_UNSPECIFIED},
  };
  for (const Row& row : rows) {
    // The 16-byte alignment lets the route hand the buffer to the system unchanged. The leading
    // bytes mark what goes out.
    alignas(16) std::uint8_t data[16] = {9, 8, 7, 6, 5, 4, 3, 2};
    std::vector<std::uint8_t> cdb;
    for (std::uint8_t i = 0; i < kCdbLength; ++i)
      cdb.push_back(static_cast<std::uint8_t>(0xA0 + i));
    const std::string name = row.name;
    const Outcome outcome =
        route.device(0).execute(command(cdb, row.direction, std::span(data, row.length)));
    checks.expect(outcome.good, name + ": completed");
    const auto sent = io.passThroughs();
    // The field checks are skipped when nothing was recorded, since back() on an empty vector
    // would be invalid.
    if (!checks.expect(!sent.empty(), name + ": sent")) continue;
    const SCSI_PASS_THROUGH_DIRECT& sptd = sent.back().request.sptd;
    checks.expectNumber(sptd.Length, sizeof(SCSI_PASS_THROUGH_DIRECT), name + ": Length");
    checks.expectNumber(sptd.CdbLength, kCdbLength, name + ": CdbLength");
    checks.expect(std::equal(cdb.begin(), cdb.end(), sptd.Cdb), name + ": CDB bytes");
    // The byte after the command block must be zero, so nothing stray follows the CDB in the
    // request.
    checks.expectNumber(sptd.Cdb[kCdbLength], 0, name + ": nothing behind the CDB");
    checks.expectNumber(sptd.DataIn, row.dataIn, name + ": direction");
    checks.expectNumber(sptd.DataTransferLength, static_cast<long long>(row.length),
                        name + ": length");
    // The route must pass the caller's own pointer when it can, and no pointer when there is no
    // data.
    checks.expect(sent.back().dataBuffer == (row.length != 0 ? data : nullptr),
                  name + ": the caller's buffer itself");
    // The sense area lives inside the same PassThroughRequest, at its sense member, so one buffer
    // carries both.
    checks.expectNumber(sptd.SenseInfoOffset, offsetof(PassThroughRequest, sense),
                        name + ": sense offset");
    checks.expectNumber(sptd.SenseInfoLength, kSenseCapacity, name + ": sense length");
    // PathId 1 and TargetId 2 give 1 × 256 + 2 = 0x0102. The system gets the device's own path and
    // target, not adapter 0.
    checks.expectNumber(sptd.PathId * 256 + sptd.TargetId, 0x0102, name + ": system address");
    // No setTimeout has been called on this route, so each request carries kDefaultTimeout.
    checks.expectNumber(sptd.TimeOutValue, CdromRoute::kDefaultTimeout.count(),
                        name + ": time-out before any was set");
    if (row.dataIn == SCSI_IOCTL_DATA_OUT) {
      // Data out carries the first eight bytes, 9 down to 2, unchanged.
      checks.expect(sent.back().dataOut == std::vector<std::uint8_t>(data, data + 8),
                    name + ": data sent");
      checks.expectNumber(static_cast<long long>(outcome.received), 0, name + ": nothing received");
    }
    if (row.dataIn == SCSI_IOCTL_DATA_IN) {
      // The fake's data {1,2,3,4} overwrote data[3], which was 6 before.
      checks.expectNumber(data[3], 4, name + ": data received");
      checks.expectNumber(static_cast<long long>(outcome.received), 4, name + ": count");
    }
  }
}

void alignedTransfers(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
  FakeCdrom& device = io.device("CdRom0");
  // A mask of 0x3 demands 4-byte aligned buffers. The fake refuses any other buffer with
  // ERROR_INVALID_PARAMETER.
  device.alignmentMask = 0x3;
  device.dataIn = {0x11, 0x22, 0x33};  // shorter than asked
  CdromRoute route(io);
  DriveTable drives;
  route.discover(drives);
  Device& drive = route.device(0);

  // 0x10008 bytes leave room for a 0x10000 transfer plus the one-byte offset below. static keeps
  // the buffer off the stack.
  alignas(8) static std::uint8_t storage[0x10008] = {};
  std::uint8_t* odd = storage + 1;  // breaks the adapter's 4-byte alignment

  // The 0x77 fill shows which bytes the route leaves untouched.
  std::memset(odd, 0x77, 8);
  const Outcome in = drive.execute(command({0x12}, Direction::in, std::span(odd, 8)));
  checks.expect(in.good, "data in, odd buffer");
  // Eight bytes were asked for and the drive had three, so received is 3.
  checks.expectNumber(static_cast<long long>(in.received), 3, "data in: what the drive sent");
  auto sent = io.passThroughs();
  checks.expect(sent.back().dataBuffer != odd, "data in: through an aligned copy");
  checks.expectNumber(reinterpret_cast<std::uintptr_t>(sent.back().dataBuffer) & 3, 0,
                      "data in: the copy is aligned");
  // The first three bytes come from the drive and the last five keep 0x77. The copy back stops at
  // the received count, not at the length asked.
  const std::uint8_t expectedIn[8] = {0x11, 0x22, 0x33, 0x77, 0x77, 0x77, 0x77, 0x77};
  checks.expect(std::memcmp(odd, expectedIn, 8) == 0,
                "data in: only the bytes the drive sent reach the buffer");

  for (int i = 0; i < 8; ++i) odd[i] = static_cast<std::uint8_t>(0xB0 + i);
  // Data out from an odd address also has to go through an aligned copy, or the fake would refuse
  // it.
  checks.expect(writeBuffer(drive, std::span(odd, 8)).good, "data out, odd buffer");
  sent = io.passThroughs();
  checks.expect(sent.back().dataOut == std::vector<std::uint8_t>(odd, odd + 8),
                "data out: the caller's bytes, copied to the aligned buffer");

  // storage itself is 8-byte aligned, which meets mask 0x3. Even 0x10000 bytes must then go
  // straight from it without a copy.
  checks.expect(writeBuffer(drive, std::span(storage, 0x10000)).good, "the largest transfer");
  checks.expect(io.passThroughs().back().dataBuffer == storage, "aligned: sent in place");
}

void timeouts(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0), cdrom("CdRom1", 0, 0, 1, 0)};
  CdromRoute route(io);
  DriveTable drives;
  route.discover(drives);
  Device& first = route.device(0);

  // The time-out the route falls back to, for a zero setting and for any drive never set.
  const long long kDefault = CdromRoute::kDefaultTimeout.count();
  struct Row {
    long long set;      // seconds given to the drive
    long long seconds;  // what the system is given
  };
  // Traced: 0 gives the default back. 2000000 is cut to 108000, the largest value the system is
  // given.
  const Row rows[] = {{7, 7},           {90, 90},
                      {1, 1},           {0, kDefault},  // the default again
                      {108000, 108000}, {2000000, 108000}};
  for (const Row& row : rows) {
    const std::string name = "time-out of " + std::to_string(row.set) + " s";
    checks.expect(route.setTimeout(0, seconds(row.set)), name);
    // Each setting is only seen in the next request, so a command without data is sent to read it.
    testUnitReady(first);
    checks.expectNumber(io.passThroughs().back().request.sptd.TimeOutValue, row.seconds, name);
  }
  // Time-outs are kept per drive, so drive 1 still carries the default.
  testUnitReady(route.device(1));
  checks.expectNumber(io.passThroughs().back().request.sptd.TimeOutValue, kDefault,
                      "another drive keeps the default");

  // A command that took its whole time-out was ended by the system, whatever the call answers
  // (Wine answers success and drops the kernel's host status): a time-out, no drive's answer.
  checks.expect(route.setTimeout(0, seconds(7)), "7 s");
  // The fake's clock moves 7000 ms, exactly the 7 s time-out. That counts as ended by the system
  // even though the call succeeds.
  io.device("CdRom0").passThroughMs = 7000;
  // 96 bytes are ready, yet received must stay 0 after a time-out.
  io.device("CdRom0").dataIn = std::vector<std::uint8_t>(96, 0x41);
  std::uint8_t data[96] = {};
  const Outcome late = inquiry(first, data);
  checks.expect(late.sent && !late.good && late.timedOut, "the whole time-out: timed out");
  checks.expectNumber(late.hostStatus, aspi::HASTAT_TIMEOUT, "the whole time-out: host status");
  checks.expectNumber(static_cast<long long>(late.received), 0, "the whole time-out: no answer");
  // One millisecond under the time-out counts as a normal completion.
  io.device("CdRom0").passThroughMs = 6999;
  checks.expect(inquiry(first, data).good, "just in time");
}

void exclusiveUse(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0), cdrom("CdRom1", 0, 0, 1, 0)};
  // This device's exclusive lock fails, yet the command still has to go.
  io.device("CdRom0").exclusiveLockError = ERROR_INVALID_FUNCTION;  // a system without it
  CdromRoute route(io);
  DriveTable drives;
  route.discover(drives);
  // Collects, in order, the volume-lock and exclusive-access codes sent to one device, from the
  // fake's call log.
  auto locks = [&io](const std::string& device) {
    std::vector<DWORD> codes;
    for (const ControlCall& call : io.calls) {
      if (call.device == device &&
          (call.code == FSCTL_LOCK_VOLUME || call.code == kIoctlCdromExclusiveAccess)) {
        codes.push_back(call.code);
      }
    }
    return codes;
  };

  std::uint8_t data[36] = {};
  inquiry(route.device(0), data);
  testUnitReady(route.device(0));
  // Commands that only read, or move no data, take no lock, so other programs can keep using the
  // drive.
  checks.expect(locks("CdRom0").empty(), "reading a drive leaves it to others");

  // Two writes are sent. The locks are taken on the first only, even though the exclusive lock
  // fails.
  for (int i = 0; i < 2; ++i) {
    checks.expect(writeBuffer(route.device(0), std::span(data, 4)).good,
                  "the command goes even where the lock is refused");
  }
  const std::vector<DWORD> expected = {FSCTL_LOCK_VOLUME, kIoctlCdromExclusiveAccess};
  checks.expect(locks("CdRom0") == expected, "volume, then the device, taken once");
  checks.expect(locks("CdRom1").empty(), "the other drive is left alone");
  // i + 1 < size keeps call i + 1 in range when the lock is the last call.
  for (std::size_t i = 0; i + 1 < io.calls.size(); ++i) {
    if (io.calls[i].code != kIoctlCdromExclusiveAccess) continue;
    const CdromExclusiveLock& lock = io.calls[i].lock;
    checks.expectNumber(lock.requestType, kExclusiveLockDevice, "lock request");
    checks.expectNumber(lock.flags, kExclusiveIgnoreVolume | kExclusiveNoMediaNotifications,
                        "lock flags");
    checks.expectText(lock.callerName, "Romlift firmware update", "caller name");
    // The lock request must come right before the pass-through that sends data.
    checks.expect(
        io.calls[i + 1].code == IOCTL_SCSI_PASS_THROUGH_DIRECT && !io.calls[i + 1].dataOut.empty(),
        "taken before the data goes out");
  }
}

void refusedAccess(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0), cdrom("CdRom1", 1, 0, 0, 0),
                cdrom("CdRom2", 2, 0, 0, 0)};
  io.device("CdRom0").openError = ERROR_ACCESS_DENIED;
  io.device("CdRom2").openError = ERROR_ACCESS_DENIED;
  CdromRoute route(io);
  checks.expectText(route.takeAccessNotice(), "", "nothing to tell before discovery");
  DriveTable drives;
  route.discover(drives);
  // CdRom1 on port 1 is the only device that opened, so it becomes adapter 0.
  checks.expect(addressesOf(drives) == std::vector<std::pair<int, int>>{{0, 0}},
                "the device that opened is drive 0:0");
  // Both refused devices are named in one sentence, in the order they were tried.
  checks.expectText(route.takeAccessNotice(),
                    "Windows refused access to \\\\.\\CdRom0, \\\\.\\CdRom2. Reaching a drive "
                    "needs administrator rights: start Romlift with \"Run as administrator\". No "
                    "other program may hold the drive for itself meanwhile.",
                    "notice names the devices and what is needed");
  // takeAccessNotice empties the notice, so a second call returns nothing.
  checks.expectText(route.takeAccessNotice(), "", "told once");

  // Refused later, at a command (another program holds the drive for itself).
  io.device("CdRom1").passThroughError = ERROR_ACCESS_DENIED;
  // Drive 0 is CdRom1. The refusal now comes at the command rather than at open.
  checks.expect(!testUnitReady(route.device(0)).good, "refused command fails");
  // A second refusal on the same device must not name it again. CdRom0's earlier refusal was
  // already taken and must not come back.
  testUnitReady(route.device(0));
  const std::string notice = route.takeAccessNotice();
  checks.expect(notice.find("\\\\.\\CdRom1.") != std::string::npos &&
                    notice.find("CdRom0") == std::string::npos,
                "a refused command names its device, once");

  FakeDeviceIo all;
  all.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
  all.device("CdRom0").openError = ERROR_ACCESS_DENIED;
  CdromRoute none(all);
  DriveTable nothing;
  none.discover(nothing);
  // A refused open leaves no drive, but the notice still has to say why.
  checks.expectNumber(nothing.driveCount, 0, "nothing opened: no drive");
  checks.expect(none.takeAccessNotice().find("\\\\.\\CdRom0") != std::string::npos,
                "nothing opened: the notice names the device");
}

void deviceGoneMidUpdate(Checks& checks) {
  FakeDeviceIo io;
  // Port 2, target 1. As the only device it becomes adapter 0, target 1.
  io.devices = {cdrom("CdRom0", 2, 0, 1, 0)};  // adapter 0, target 1
  FakeCdrom& device = io.device("CdRom0");
  {
    CdromRoute route(io);
    DriveTable drives;
    route.discover(drives);
    // One 0x8000-byte block, static so that it stays off the stack.
    static std::uint8_t block[0x8000] = {};
    auto upload = [&]() { return writeBuffer(route.device(0), block); };
    // Counts every exclusive-access request sent to any device.
    auto exclusiveLocks = [&io]() {
      return std::count_if(io.calls.begin(), io.calls.end(), [](const ControlCall& call) {
        return call.code == kIoctlCdromExclusiveAccess;
      });
    };
    // The first data-out block takes the drive: exclusiveLocks() is 1 from here on.
    checks.expect(upload().good, "first block");

    // Unplugged: the block in flight fails, and every later one is not sent, without hanging.
    device.passThroughError = ERROR_DEVICE_NOT_CONNECTED;
    // Re-opening fails too, as it would for a device that has vanished.
    device.openError = ERROR_FILE_NOT_FOUND;
    const Outcome inFlight = upload();
    checks.expect(inFlight.sent && !inFlight.good, "the block in flight when the drive went");
    checks.expectNumber(inFlight.hostStatus, aspi::HASTAT_SEL_TO, "its host status");
    // The failing handle is closed straight away, so openHandles drops to 0.
    checks.expectNumber(io.openHandles, 0, "the dead handle is closed");
    const std::size_t sent = io.passThroughs().size();
    for (int i = 0; i < 3; ++i) {
      // Each of these blocks tries to re-open the device, fails, and returns unsent without
      // blocking.
      checks.expect(!upload().sent, "a block while the drive is away: not sent");
    }
    checks.expect(io.passThroughs().size() == sent, "nothing sent while the drive is away");

    // Back under its number at another address: another drive, which must not get the blocks.
    device.passThroughError = ERROR_SUCCESS;
    device.openError = ERROR_SUCCESS;
    // The device is back under the same name, but at target 0 instead of target 1.
    device.targetId = 0;
    checks.expect(!upload().sent, "another drive under the number: not sent");
    checks.expect(io.passThroughs().size() == sent, "nothing sent to the other drive");
    // The route opened the device, found a different address, and closed it again.
    checks.expectNumber(io.openHandles, 0, "the other drive's handle is closed");

    // Back where it was, as a drive that restarted on new firmware: the next command reaches it,
    // and the new handle takes the drive for itself again.
    device.targetId = 1;
    // The device is back at target 1, so it is re-opened and reached again.
    checks.expect(testUnitReady(route.device(0)).good, "back: reached again");
    // A command without data takes no lock, so the count stays at the first handle's 1.
    checks.expectNumber(exclusiveLocks(), 1, "not yet taken again by a command without data");
    checks.expect(upload().good, "back: a block");
    // The first data-out block on the new handle takes the drive again.
    checks.expectNumber(exclusiveLocks(), 2, "the new handle takes the drive again");
  }
  // Every handle the route re-opened was closed when the route was destroyed.
  checks.expectNumber(io.openHandles, 0, "every handle closed with the route");
}

}  // namespace

// Pairs each case name with the function that runs it; every function takes the shared Checks.
std::vector<Case> cdromRouteCases() {
  return {
      {"addressing", addressing},
      {"devices-passed-over", devicesPassedOver},
      {"outcomes", outcomes},
      {"answers-as-they-came", answersAsTheyCame},
      {"request-mapping", requestMapping},
      {"aligned-transfers", alignedTransfers},
      {"timeouts", timeouts},
      {"exclusive-use", exclusiveUse},
      {"refused-access", refusedAccess},
      {"device-gone-mid-update", deviceGoneMidUpdate},
  };
}

}  // namespace romlift::win32::test
