// The built-in layer over fake devices: which devices it opens and the addresses they get, the
// pass-through block it sends, status and sense, time-outs, aligned buffers, exclusive use,
// refused access and a drive that goes away and comes back.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cases.h"
#include "check.h"
#include "fake_device_io.h"
#include "platform/aspi.h"
#include "platform/layer/timeout_table.h"
#include "platform/win32/passthrough/built_in_layer.h"

namespace romlift::win32::test {

namespace {

using e2e::Checks;

// An ASPI address (host adapter, target, LUN), each 0 unless given.
struct Address {
  std::uint8_t ha = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
};

// Label for check messages, for example "INQUIRY at 1:0:1".
std::string named(const std::string& what, const Address& at) {
  return what + " at " + std::to_string(at.ha) + ":" + std::to_string(at.target) + ":" +
         std::to_string(at.lun);
}

// A fake CD-ROM at the system address (port, path, target, LUN) it reports; every other FakeCdrom
// field keeps its default.
FakeCdrom cdrom(const std::string& name, UCHAR port, UCHAR pathId, UCHAR targetId, UCHAR lun) {
  FakeCdrom device;
  device.name = name;
  device.port = port;
  device.pathId = pathId;
  device.targetId = targetId;
  device.lun = lun;
  return device;
}

// An exec block with guard bytes behind it, so that a write past the sense area shows.
constexpr std::uint8_t kGuard = 0xEE;
// The 64 guard bytes follow the SRB in the same object, so a layer that writes past the end of the
// SRB, for instance more sense than SenseArea holds, overwrites some of them; guardIntact fails on
// the first changed byte.
struct ExecBlock {
  aspi::SRB_ExecSCSICmd srb{};
  std::array<std::uint8_t, 64> after{};
  ExecBlock() { after.fill(kGuard); }
  bool guardIntact() const {
    for (std::uint8_t byte : after) {
      if (byte != kGuard) return false;
    }
    return true;
  }
};

// Sets only the command code, the address, the sense length and a 12-byte CDB; the direction,
// buffer and CDB bytes are left to the caller and start at 0 from value initialisation.
void address(ExecBlock& block, const Address& at) {
  block.srb.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.srb.SRB_HaId = at.ha;
  block.srb.SRB_Target = at.target;
  block.srb.SRB_Lun = at.lun;
  block.srb.SRB_SenseLen = aspi::SENSE_LEN;
  block.srb.SRB_CDBLen = 12;
}

// INQUIRY of 36 bytes into `data`.
std::uint8_t inquiry(BuiltInLayer& layer, const Address& at, std::uint8_t* data, ExecBlock& block) {
  address(block, at);
  block.srb.SRB_Flags = aspi::SRB_DIR_IN;
  block.srb.SRB_BufLen = 36;
  block.srb.SRB_BufPointer = data;
  block.srb.CDBByte[0] = 0x12;
  block.srb.CDBByte[4] = 36;
  // The block is passed in by the caller so that its status fields and sense area can be read
  // after the call; only the low byte of the returned status is kept.
  return static_cast<std::uint8_t>(layer.sendCommand(&block.srb));
}

// No data direction and no buffer: flags and length stay 0.
std::uint8_t testUnitReady(BuiltInLayer& layer, const Address& at) {
  ExecBlock block;
  address(block, at);
  block.srb.CDBByte[0] = 0x00;
  return static_cast<std::uint8_t>(layer.sendCommand(&block.srb));
}

// type is copied from the SRB even when the call fails, so callers check the status before
// trusting it.
std::uint8_t deviceType(BuiltInLayer& layer, const Address& at, std::uint8_t& type) {
  aspi::SRB_GDEVBlock srb{};
  srb.SRB_Cmd = aspi::SC_GET_DEV_TYPE;
  srb.SRB_HaId = at.ha;
  srb.SRB_Target = at.target;
  srb.SRB_Lun = at.lun;
  const auto status = static_cast<std::uint8_t>(layer.sendCommand(&srb));
  type = srb.SRB_DeviceType;
  return status;
}

// The time-out is given in half-seconds and applies only to this one address.
std::uint8_t setTimeout(BuiltInLayer& layer, const Address& at, std::uint32_t halfSeconds) {
  aspi::SRB_GetSetTimeouts srb{};
  srb.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  srb.SRB_Flags = aspi::SRB_DIR_OUT;
  srb.SRB_HaId = at.ha;
  srb.SRB_Target = at.target;
  srb.SRB_Lun = at.lun;
  srb.SRB_Timeout = halfSeconds;
  return static_cast<std::uint8_t>(layer.sendCommand(&srb));
}

// Ports 1, 3 and 7 carry drives; port 3 like a SATA controller (a path per drive, two LUNs at
// one of them), port 7 a drive at LUN 1 only.
FakeDeviceIo sixDrives() {
  FakeDeviceIo io;
  io.otherNames = {"C:", "PhysicalDrive0", "CdRom", "CdRomX", "CdRom2x", "Harddisk0Partition1"};
  io.devices = {cdrom("CdRom0", 3, 0, 0, 0),  cdrom("CdRom1", 1, 0, 1, 0),
                cdrom("CdRom10", 3, 2, 0, 0), cdrom("CdRom2", 1, 0, 0, 0),
                cdrom("CdRom4", 7, 0, 0, 1),  cdrom("CdRom5", 3, 0, 0, 1)};
  return io;
}

// Building the layer opens nothing; supportInfo() triggers the scan. The result carries the status
// in its high byte and the adapter count in its low byte, as 0x0104 for four adapters shows.
void addressing(Checks& checks) {
  FakeDeviceIo io = sixDrives();
  {
    BuiltInLayer layer(io);
    checks.expect(io.opened.empty(), "nothing opened before the first request");
    checks.expectNumber(layer.supportInfo(), 0x0104, "support info: SS_COMP, 4 adapters");
    const std::vector<std::string> order = {"\\\\.\\CdRom0", "\\\\.\\CdRom1", "\\\\.\\CdRom2",
                                            "\\\\.\\CdRom4", "\\\\.\\CdRom5", "\\\\.\\CdRom10"};
    // The numbered names are opened in numeric order, so CdRom10 comes after CdRom5 and not after
    // CdRom1.
    checks.expect(io.opened == order, "devices opened once, in the order of their numbers");

    for (std::uint8_t ha = 0; ha < 4; ++ha) {
      aspi::SRB_HAInquiry srb{};
      srb.SRB_Cmd = aspi::SC_HA_INQUIRY;
      srb.SRB_HaId = ha;
      const std::string what = "adapter inquiry " + std::to_string(ha);
      checks.expectNumber(layer.sendCommand(&srb), aspi::SS_COMP, what);
      // Every adapter reports 2 in HA_Unique[3], whatever the targets found on it.
      checks.expectNumber(srb.HA_Unique[3], 2, what + ": targets to scan");
    }

    // Adapters: (port 1, path 0), (3, 0), (3, 2), (7, 0).
    struct Row {
      Address at;
      const char* device;  // null: nothing there
    };
    // Adapter numbers follow the sorted (port, path) pairs, while target and LUN come from the
    // device unchanged. The empty rows include adapter 3 at LUN 0, since CdRom4 sits at LUN 1
    // only, and adapter 4, which does not exist.
    const Row rows[] = {
        {{0, 0, 0}, "CdRom2"},  {{0, 1, 0}, "CdRom1"}, {{1, 0, 0}, "CdRom0"}, {{1, 0, 1}, "CdRom5"},
        {{2, 0, 0}, "CdRom10"}, {{3, 0, 1}, "CdRom4"}, {{0, 2, 0}, nullptr},  {{0, 0, 1}, nullptr},
        {{1, 1, 0}, nullptr},   {{3, 0, 0}, nullptr},  {{4, 0, 0}, nullptr},
    };
    for (const Row& row : rows) {
      std::uint8_t type = 0;
      const std::uint8_t status = deviceType(layer, row.at, type);
      std::uint8_t data[36] = {};
      ExecBlock block;
      // The count before the INQUIRY shows that an address with no device sends nothing to the
      // system.
      const std::size_t before = io.passThroughs().size();
      const std::uint8_t execStatus = inquiry(layer, row.at, data, block);
      if (row.device == nullptr) {
        checks.expect(status != aspi::SS_COMP, named("no device type", row.at));
        checks.expect(execStatus != aspi::SS_COMP, named("no INQUIRY", row.at));
        checks.expect(io.passThroughs().size() == before, named("nothing sent", row.at));
        continue;
      }
      checks.expectNumber(status, aspi::SS_COMP, named("device type", row.at));
      checks.expectNumber(type, aspi::DTYPE_CDROM, named("CD-ROM type", row.at));
      checks.expectNumber(execStatus, aspi::SS_COMP, named("INQUIRY", row.at));
      const auto sent = io.passThroughs();
      if (checks.expect(sent.size() == before + 1, named("INQUIRY sent once", row.at))) {
        checks.expectText(sent.back().device, row.device, named("INQUIRY reaches", row.at));
      }
    }
    // Looking up addresses after the scan opens no device a second time.
    checks.expectNumber(static_cast<long long>(io.opened.size()), 6, "each device opened once");
  }
  // Leaving the scope destroys the layer, which must close every handle it opened.
  checks.expectNumber(io.openHandles, 0, "every device closed with the layer");
}

void devicesPassedOver(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 2, 0, 0, 0), cdrom("CdRom1", 4, 0, 0, 0),
                cdrom("CdRom2", 5, 0, 0, 0)};
  io.device("CdRom0").openError = ERROR_FILE_NOT_FOUND;  // gone since it was listed
  io.device("CdRom1").hasAddress = false;                // no SCSI address to give
  {
    BuiltInLayer layer(io);
    // Only one of the three devices becomes an adapter.
    checks.expectNumber(layer.supportInfo(), 0x0101, "only CdRom2 counts");
    std::uint8_t type = 0;
    checks.expectNumber(deviceType(layer, {0, 0, 0}, type), aspi::SS_COMP, "CdRom2 at 0:0:0");
    checks.expectText(layer.takeAccessNotice(), "", "nothing refused");
    // CdRom1 was opened but then closed because it had no address, and CdRom0 never opened, so
    // only CdRom2's handle remains.
    checks.expectNumber(io.openHandles, 1, "the device without address is closed at once");
  }
  checks.expectNumber(io.openHandles, 0, "every device closed with the layer");

  FakeDeviceIo none;
  BuiltInLayer empty(none);
  // No adapters: SS_NO_ADAPTERS in the high byte and a count of 0; any command then fails with
  // SS_INVALID_HA.
  checks.expectNumber(empty.supportInfo(), aspi::SS_NO_ADAPTERS << 8,
                      "no CD-ROM device: no adapters");
  checks.expectNumber(testUnitReady(empty, {0, 0, 0}), aspi::SS_INVALID_HA, "no adapter 0");
}

// A 19-byte sense buffer, longer than any sense length the rows request.
void statusAndSense(Checks& checks) {
  const std::vector<std::uint8_t> sense = {0x70, 0, 0x05, 0,    0,    0,    0,    0x0A, 0,   0,
                                           0,    0, 0x24, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  struct Row {
    const char* name;
    DWORD error;
    UCHAR scsiStatus;
    std::uint8_t senseLen;
    std::uint8_t status, haStat, targStat;
    std::size_t senseCopied;
  };
  // A SCSI status other than 0 gives SS_ERR with that status in SRB_TargStat, but sense is copied
  // only on check condition (02h), up to the requested length and never more than 16 bytes, so 200
  // requested gives 16. System errors give SS_ERR with a host status: a semaphore time-out gives
  // HASTAT_TIMEOUT; not connected, not ready, no device, access denied and busy give
  // HASTAT_SEL_TO; an invalid parameter or a device error gives HASTAT_PHASE_ERR.
  const Row rows[] = {
      {"good", ERROR_SUCCESS, 0x00, 14, aspi::SS_COMP, 0x00, 0x00, 0},
      {"check condition", ERROR_SUCCESS, 0x02, 14, aspi::SS_ERR, 0x00, 0x02, 14},
      {"check condition, 4 sense bytes asked", ERROR_SUCCESS, 0x02, 4, aspi::SS_ERR, 0, 2, 4},
      {"check condition, more sense asked than the area holds", ERROR_SUCCESS, 0x02, 200,
       aspi::SS_ERR, 0x00, 0x02, 16},
      {"drive busy", ERROR_SUCCESS, 0x08, 14, aspi::SS_ERR, 0x00, 0x08, 0},
      {"reservation conflict", ERROR_SUCCESS, 0x18, 14, aspi::SS_ERR, 0x00, 0x18, 0},
      {"system time-out", ERROR_SEM_TIMEOUT, 0, 14, aspi::SS_ERR, aspi::HASTAT_TIMEOUT, 0, 0},
      {"device gone", ERROR_DEVICE_NOT_CONNECTED, 0, 14, aspi::SS_ERR, aspi::HASTAT_SEL_TO, 0, 0},
      {"not ready", ERROR_NOT_READY, 0, 14, aspi::SS_ERR, aspi::HASTAT_SEL_TO, 0, 0},
      {"no such device", ERROR_DEV_NOT_EXIST, 0, 14, aspi::SS_ERR, aspi::HASTAT_SEL_TO, 0, 0},
      {"refused", ERROR_ACCESS_DENIED, 0, 14, aspi::SS_ERR, aspi::HASTAT_SEL_TO, 0, 0},
      {"busy", ERROR_BUSY, 0, 14, aspi::SS_ERR, aspi::HASTAT_SEL_TO, 0, 0},
      {"adapter refuses the request", ERROR_INVALID_PARAMETER, 0, 14, aspi::SS_ERR,
       aspi::HASTAT_PHASE_ERR, 0, 0},
      {"device error", ERROR_IO_DEVICE, 0, 14, aspi::SS_ERR, aspi::HASTAT_PHASE_ERR, 0, 0},
  };
  for (const Row& row : rows) {
    FakeDeviceIo io;
    io.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
    FakeCdrom& device = io.device("CdRom0");
    device.passThroughError = row.error;
    device.scsiStatus = row.scsiStatus;
    device.sense = sense;
    device.dataIn = std::vector<std::uint8_t>(36, 0x41);
    BuiltInLayer layer(io);
    ExecBlock block;
    // Prefilling with CCh shows which sense bytes the layer touched.
    std::memset(block.srb.SenseArea, 0xCC, sizeof(block.srb.SenseArea));
    std::uint8_t data[36] = {};
    address(block, {0, 0, 0});
    block.srb.SRB_HaStat = 0x55;  // whatever the caller left there is replaced
    block.srb.SRB_TargStat = 0x55;
    block.srb.SRB_Flags = aspi::SRB_DIR_IN;
    block.srb.SRB_BufLen = sizeof(data);
    block.srb.SRB_BufPointer = data;
    block.srb.CDBByte[0] = 0x12;
    block.srb.SRB_SenseLen = row.senseLen;
    const std::string name = row.name;
    checks.expectNumber(layer.sendCommand(&block.srb), row.status, name + ": status");
    checks.expectNumber(block.srb.SRB_Status, row.status, name + ": SRB_Status");
    checks.expectNumber(block.srb.SRB_HaStat, row.haStat, name + ": SRB_HaStat");
    checks.expectNumber(block.srb.SRB_TargStat, row.targStat, name + ": SRB_TargStat");
    // Only the first wrong sense byte is reported for a row.
    for (std::size_t i = 0; i < sizeof(block.srb.SenseArea); ++i) {
      const std::uint8_t expected = i < row.senseCopied ? sense[i] : 0xCC;
      if (block.srb.SenseArea[i] != expected) {
        checks.fail(name + ": sense byte " + std::to_string(i));
        break;
      }
    }
    checks.expect(block.guardIntact(), name + ": nothing written behind the block");
  }
}

// The device at system path 1, target 2 becomes adapter 0, target 2; the check on PathId and
// TargetId shows that the pass-through goes back to path 1, target 2.
void requestMapping(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 1, 2, 0)};  // adapter 0, target 2
  io.device("CdRom0").dataIn = {1, 2, 3, 4};
  BuiltInLayer layer(io);

  struct Row {
    const char* name;
    std::uint8_t flags;
    std::uint32_t length;
    UCHAR dataIn;
  };
  // A length of 0 gives an unspecified direction and a null buffer even when SRB_DIR_IN is set.
  const Row rows[] = {
      {"data in", aspi::SRB_DIR_IN, 4, SCSI_IOCTL_DATA_IN},
      {"data out", aspi::SRB_DIR_OUT, 8, SCSI_IOCTL_DATA_OUT},
      {"no data", 0, 0, SCSI_IOCTL_DATA_UNSPECIFIED},
      {"no data, a direction given", aspi::SRB_DIR_IN, 0, SCSI_IOCTL_DATA_UNSPECIFIED},
  };
  std::uint32_t timeout = 0;
  for (const Row& row : rows) {
    // Aligned to 16 bytes, so the layer passes this buffer to the system in place instead of
    // copying it.
    alignas(16) std::uint8_t data[16] = {9, 8, 7, 6, 5, 4, 3, 2};
    ExecBlock block;
    address(block, {0, 2, 0});
    block.srb.SRB_Flags = row.flags;
    block.srb.SRB_BufLen = row.length;
    block.srb.SRB_BufPointer = data;
    block.srb.SRB_CDBLen = 10;
    // All 16 CDB bytes are set, but with SRB_CDBLen at 10 only the first 10 may reach the system,
    // which is why Cdb[10] must stay 0.
    for (std::uint8_t i = 0; i < 16; ++i)
      block.srb.CDBByte[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::string name = row.name;
    checks.expectNumber(layer.sendCommand(&block.srb), aspi::SS_COMP, name + ": status");
    const auto sent = io.passThroughs();
    if (!checks.expect(!sent.empty(), name + ": sent")) continue;
    const SCSI_PASS_THROUGH_DIRECT& sptd = sent.back().request.sptd;
    checks.expectNumber(sptd.Length, sizeof(SCSI_PASS_THROUGH_DIRECT), name + ": Length");
    checks.expectNumber(sptd.CdbLength, 10, name + ": CdbLength");
    checks.expect(std::memcmp(sptd.Cdb, block.srb.CDBByte, 10) == 0, name + ": CDB bytes");
    checks.expectNumber(sptd.Cdb[10], 0, name + ": nothing behind the CDB");
    checks.expectNumber(sptd.DataIn, row.dataIn, name + ": direction");
    checks.expectNumber(sptd.DataTransferLength, row.length, name + ": length");
    checks.expect(sent.back().dataBuffer == (row.length != 0 ? data : nullptr),
                  name + ": the caller's buffer itself");
    // Sense is collected in the request's own sense field and not in the caller's SRB.
    checks.expectNumber(sptd.SenseInfoOffset, offsetof(PassThroughRequest, sense),
                        name + ": sense offset");
    checks.expectNumber(sptd.SenseInfoLength, kSenseCapacity, name + ": sense length");
    checks.expectNumber(sptd.PathId * 256 + sptd.TargetId, 0x0102, name + ": system address");
    if (row.dataIn == SCSI_IOCTL_DATA_OUT) {
      checks.expect(sent.back().dataOut == std::vector<std::uint8_t>(data, data + 8),
                    name + ": data sent");
    }
    if (row.dataIn == SCSI_IOCTL_DATA_IN) {
      checks.expectNumber(data[3], 4, name + ": data received");
    }
    timeout = sptd.TimeOutValue;
  }
  // Before any time-out is set, the system gets half the default half-second count, that is, the
  // default in whole seconds.
  checks.expectNumber(timeout, layer::TimeoutTable::kDefaultHalfSeconds / 2,
                      "time-out before any was set");
}

void alignedTransfers(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
  FakeCdrom& device = io.device("CdRom0");
  // This adapter needs 4-byte-aligned buffers, and the drive returns only 3 of the bytes asked
  // for.
  device.alignmentMask = 0x3;
  device.dataIn = {0x11, 0x22, 0x33};  // shorter than asked
  BuiltInLayer layer(io);

  // Large enough for a 0x10000-byte transfer from the aligned start and for 8 bytes from the odd
  // address.
  alignas(8) std::uint8_t storage[0x10008] = {};
  std::uint8_t* odd = storage + 1;  // breaks the adapter's 4-byte alignment

  ExecBlock in;
  address(in, {0, 0, 0});
  std::memset(odd, 0x77, 8);
  in.srb.SRB_Flags = aspi::SRB_DIR_IN;
  in.srb.SRB_BufLen = 8;
  in.srb.SRB_BufPointer = odd;
  checks.expectNumber(layer.sendCommand(&in.srb), aspi::SS_COMP, "data in, odd buffer");
  auto sent = io.passThroughs();
  checks.expect(sent.back().dataBuffer != odd, "data in: through an aligned copy");
  checks.expectNumber(reinterpret_cast<std::uintptr_t>(sent.back().dataBuffer) & 3, 0,
                      "data in: the copy is aligned");
  // Only the 3 bytes the drive returned are copied back from the aligned copy; the other 5 keep
  // their 77h.
  const std::uint8_t expectedIn[8] = {0x11, 0x22, 0x33, 0x77, 0x77, 0x77, 0x77, 0x77};
  checks.expect(std::memcmp(odd, expectedIn, 8) == 0,
                "data in: only the bytes the drive sent reach the buffer");

  ExecBlock out;
  address(out, {0, 0, 0});
  for (int i = 0; i < 8; ++i) odd[i] = static_cast<std::uint8_t>(0xB0 + i);
  out.srb.SRB_Flags = aspi::SRB_DIR_OUT;
  out.srb.SRB_BufLen = 8;
  out.srb.SRB_BufPointer = odd;
  checks.expectNumber(layer.sendCommand(&out.srb), aspi::SS_COMP, "data out, odd buffer");
  sent = io.passThroughs();
  checks.expect(sent.back().dataOut == std::vector<std::uint8_t>(odd, odd + 8),
                "data out: the caller's bytes, copied to the aligned buffer");

  ExecBlock whole;
  address(whole, {0, 0, 0});
  whole.srb.SRB_Flags = aspi::SRB_DIR_OUT;
  whole.srb.SRB_BufLen = 0x10000;
  whole.srb.SRB_BufPointer = storage;
  // A 0x10000-byte transfer from an aligned start goes in place with no copy.
  checks.expectNumber(layer.sendCommand(&whole.srb), aspi::SS_COMP, "the adapter's largest");
  checks.expect(io.passThroughs().back().dataBuffer == storage, "aligned: sent in place");
}

void timeouts(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0), cdrom("CdRom1", 0, 0, 1, 0)};
  BuiltInLayer layer(io);
  const Address first{0, 0, 0};
  const Address second{0, 1, 0};

  // kDefault is counted in half-seconds, as setTimeout takes it.
  constexpr std::uint32_t kDefault = layer::TimeoutTable::kDefaultHalfSeconds;
  struct Row {
    std::uint32_t halfSeconds;
    std::uint32_t seconds;  // what the system is given: whole seconds, rounded up
  };
  // Half-seconds are rounded up to whole seconds, so 3 gives 2 and 1 gives 1; 0 brings back the
  // default; anything from 216000 up, including 0xFFFFFFFF, is capped at 108000 seconds.
  const Row rows[] = {{14, 7},          {180, 90},           {3, 2},
                      {1, 1},           {0, kDefault / 2},  // the default again
                      {216000, 108000}, {0xFFFFFFFF, 108000}};
  for (const Row& row : rows) {
    const std::string name = "time-out of " + std::to_string(row.halfSeconds) + " half-seconds";
    checks.expectNumber(setTimeout(layer, first, row.halfSeconds), aspi::SS_COMP, name);
    testUnitReady(layer, first);
    checks.expectNumber(io.passThroughs().back().request.sptd.TimeOutValue, row.seconds, name);
  }
  // The time-outs set above were all for the first address, so the second still uses the default.
  testUnitReady(layer, second);
  checks.expectNumber(io.passThroughs().back().request.sptd.TimeOutValue, kDefault / 2,
                      "another address keeps the default");

  // A command that took its whole time-out was ended by the system, whatever the call answers
  // (Wine answers success and drops the kernel's host status): a time-out, no drive's answer.
  checks.expectNumber(setTimeout(layer, first, 14), aspi::SS_COMP, "7 s");
  // A pass-through that lasts exactly the 7-second time-out counts as timed out, while 6999 ms
  // completes normally.
  io.device("CdRom0").passThroughMs = 7000;
  ExecBlock timedOut;
  std::uint8_t data[96] = {};
  checks.expectNumber(inquiry(layer, first, data, timedOut), aspi::SS_ERR, "the whole time-out");
  checks.expectNumber(timedOut.srb.SRB_HaStat, aspi::HASTAT_TIMEOUT, "the whole time-out");
  io.device("CdRom0").passThroughMs = 6999;
  ExecBlock inTime;
  checks.expectNumber(inquiry(layer, first, data, inTime), aspi::SS_COMP, "just in time");
}

// CdRom0 refuses the exclusive lock, standing for a system that lacks it; the write must still be
// sent.
void exclusiveUse(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0), cdrom("CdRom1", 0, 0, 1, 0)};
  io.device("CdRom0").exclusiveLockError = ERROR_INVALID_FUNCTION;  // a system without it
  BuiltInLayer layer(io);
  // The lock control codes issued to one device, in call order.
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
  ExecBlock read;
  inquiry(layer, {0, 0, 0}, data, read);
  testUnitReady(layer, {0, 0, 0});
  // Commands without outgoing data take no lock.
  checks.expect(locks("CdRom0").empty(), "reading a drive leaves it to others");

  for (int i = 0; i < 2; ++i) {
    ExecBlock write;
    address(write, {0, 0, 0});
    write.srb.SRB_Flags = aspi::SRB_DIR_OUT;
    write.srb.SRB_BufLen = 4;
    write.srb.SRB_BufPointer = data;
    write.srb.CDBByte[0] = 0x3B;
    checks.expectNumber(layer.sendCommand(&write.srb), aspi::SS_COMP,
                        "the command goes even where the lock is refused");
  }
  // Two writes, yet the volume lock and the exclusive lock are each requested only once, even
  // though the exclusive lock was refused the first time.
  const std::vector<DWORD> expected = {FSCTL_LOCK_VOLUME, kIoctlCdromExclusiveAccess};
  checks.expect(locks("CdRom0") == expected, "volume, then the device, taken once");
  checks.expect(locks("CdRom1").empty(), "the other drive is left alone");
  // Each exclusive-lock call is checked for its request fields and for being followed directly by
  // a data-out pass-through.
  for (std::size_t i = 0; i + 1 < io.calls.size(); ++i) {
    if (io.calls[i].code != kIoctlCdromExclusiveAccess) continue;
    const CdromExclusiveLock& lock = io.calls[i].lock;
    checks.expectNumber(lock.requestType, kExclusiveLockDevice, "lock request");
    checks.expectNumber(lock.flags, kExclusiveIgnoreVolume | kExclusiveNoMediaNotifications,
                        "lock flags");
    checks.expectText(lock.callerName, "Romlift firmware update", "caller name");
    checks.expect(
        io.calls[i + 1].code == IOCTL_SCSI_PASS_THROUGH_DIRECT && !io.calls[i + 1].dataOut.empty(),
        "taken before the data goes out");
  }
}

void refusedAccess(Checks& checks) {
  FakeDeviceIo io;
  io.devices = {cdrom("CdRom0", 0, 0, 0, 0), cdrom("CdRom1", 1, 0, 0, 0),
                cdrom("CdRom2", 2, 0, 0, 0)};
  // Access is refused at open for CdRom0 and CdRom2, so CdRom1 becomes adapter 0 even though it
  // sits on system port 1.
  io.device("CdRom0").openError = ERROR_ACCESS_DENIED;
  io.device("CdRom2").openError = ERROR_ACCESS_DENIED;
  BuiltInLayer layer(io);
  checks.expectNumber(layer.supportInfo(), 0x0101, "the device that opened is there");
  std::uint8_t type = 0;
  checks.expectNumber(deviceType(layer, {0, 0, 0}, type), aspi::SS_COMP, "CdRom1 is adapter 0");
  // The notice lists every refused device, separated by commas, and takeAccessNotice() empties it,
  // so a second call returns "".
  checks.expectText(layer.takeAccessNotice(),
                    "Windows refused access to \\\\.\\CdRom0, \\\\.\\CdRom2. Reaching a drive "
                    "needs administrator rights: start Romlift with \"Run as administrator\". No "
                    "other program may hold the drive for itself meanwhile.",
                    "notice names the devices and what is needed");
  checks.expectText(layer.takeAccessNotice(), "", "told once");

  // Refused later, at a command (another program holds the drive for itself).
  io.device("CdRom1").passThroughError = ERROR_ACCESS_DENIED;
  // Two refused commands to CdRom1 add it to the notice only once, and CdRom0, already reported,
  // is not named again.
  checks.expectNumber(testUnitReady(layer, {0, 0, 0}), aspi::SS_ERR, "refused command fails");
  testUnitReady(layer, {0, 0, 0});
  const std::string notice = layer.takeAccessNotice();
  checks.expect(notice.find("\\\\.\\CdRom1.") != std::string::npos &&
                    notice.find("CdRom0") == std::string::npos,
                "a refused command names its device, once");

  FakeDeviceIo all;
  all.devices = {cdrom("CdRom0", 0, 0, 0, 0)};
  all.device("CdRom0").openError = ERROR_ACCESS_DENIED;
  BuiltInLayer none(all);
  // Even with no adapter, the notice still names the refused device.
  checks.expectNumber(none.supportInfo(), aspi::SS_NO_ADAPTERS << 8, "nothing opened: no adapters");
  checks.expect(none.takeAccessNotice().find("\\\\.\\CdRom0") != std::string::npos,
                "nothing opened: the notice names the device");
}

void deviceGoneMidUpdate(Checks& checks) {
  FakeDeviceIo io;
  // System port 2, target 1 becomes adapter 0, target 1.
  io.devices = {cdrom("CdRom0", 2, 0, 1, 0)};  // adapter 0, target 1
  FakeCdrom& device = io.device("CdRom0");
  {
    BuiltInLayer layer(io);
    std::uint8_t block[0x8000] = {};
    auto upload = [&]() {
      ExecBlock write;
      address(write, {0, 1, 0});
      write.srb.SRB_Flags = aspi::SRB_DIR_OUT;
      write.srb.SRB_BufLen = sizeof(block);
      write.srb.SRB_BufPointer = block;
      write.srb.CDBByte[0] = 0x3B;
      const auto status = static_cast<std::uint8_t>(layer.sendCommand(&write.srb));
      return std::make_pair(status, write.srb.SRB_HaStat);
    };
    auto exclusiveLocks = [&io]() {
      return std::count_if(io.calls.begin(), io.calls.end(), [](const ControlCall& call) {
        return call.code == kIoctlCdromExclusiveAccess;
      });
    };
    checks.expectNumber(upload().first, aspi::SS_COMP, "first block");

    // Unplugged: the block in flight fails, and so does every later one, without hanging.
    device.passThroughError = ERROR_DEVICE_NOT_CONNECTED;
    device.openError = ERROR_FILE_NOT_FOUND;
    // Once the device is gone, the failed command closes its handle; later commands try to reopen,
    // fail with HASTAT_SEL_TO and send nothing.
    auto [status, hostStatus] = upload();
    checks.expectNumber(status, aspi::SS_ERR, "the block in flight when the drive went");
    checks.expectNumber(hostStatus, aspi::HASTAT_SEL_TO, "its host status");
    checks.expectNumber(io.openHandles, 0, "the dead handle is closed");
    const std::size_t sent = io.passThroughs().size();
    for (int i = 0; i < 3; ++i) {
      std::tie(status, hostStatus) = upload();
      checks.expectNumber(status, aspi::SS_ERR, "a block while the drive is away");
      checks.expectNumber(hostStatus, aspi::HASTAT_SEL_TO, "its host status");
    }
    checks.expect(io.passThroughs().size() == sent, "nothing sent while the drive is away");
    std::uint8_t type = 0;
    // The address of the vanished device still answers GET DEVICE TYPE.
    checks.expectNumber(deviceType(layer, {0, 1, 0}, type), aspi::SS_COMP,
                        "its address stays known for the rest of the run");

    // Back under its number at another address: another drive, which must not get the blocks.
    device.passThroughError = ERROR_SUCCESS;
    device.openError = ERROR_SUCCESS;
    device.targetId = 0;
    // The reopened device reports target 0 rather than 1, so the layer refuses the command, sends
    // nothing and closes the new handle.
    checks.expectNumber(upload().first, aspi::SS_ERR, "another drive under the number");
    checks.expect(io.passThroughs().size() == sent, "nothing sent to the other drive");
    checks.expectNumber(io.openHandles, 0, "the other drive's handle is closed");

    // Back where it was, as a drive that restarted on new firmware: the next command reaches it,
    // and the new handle takes the drive for itself again.
    device.targetId = 1;
    checks.expectNumber(testUnitReady(layer, {0, 1, 0}), aspi::SS_COMP, "back: reached again");
    // After reopening, the exclusive lock is taken again only by the first command that sends
    // data, not by TEST UNIT READY.
    checks.expectNumber(exclusiveLocks(), 1, "not yet taken again by a command without data");
    checks.expectNumber(upload().first, aspi::SS_COMP, "back: a block");
    checks.expectNumber(exclusiveLocks(), 2, "the new handle takes the drive again");
  }
  checks.expectNumber(io.openHandles, 0, "every handle closed with the layer");
}

}  // namespace

// Each case builds its own fake devices and layer, so the cases share no state.
std::vector<Case> cdromLayerCases() {
  return {
      {"addressing", addressing},
      {"devices-passed-over", devicesPassedOver},
      {"status-and-sense", statusAndSense},
      {"request-mapping", requestMapping},
      {"aligned-transfers", alignedTransfers},
      {"timeouts", timeouts},
      {"exclusive-use", exclusiveUse},
      {"refused-access", refusedAccess},
      {"device-gone-mid-update", deviceGoneMidUpdate},
  };
}

}  // namespace romlift::win32::test
