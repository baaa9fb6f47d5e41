/*
 * SimDrive plays one simulated drive. execute numbers each command on a counter it holds by
 * reference, matches scenario faults, and applies a due identity change on INQUIRY. It then
 * answers the command, adds latency, optionally records it, and brings the flash dump up to date.
 * Writes reach flash through two staging buffers: WRITE BUFFER mode 06h stages blocks that mode
 * 07h commits, and vendor UPLOAD BLOCK stages blocks that PROGRAM FLASH commits. Mode 05h writes
 * directly. Each commit goes into an area named after the command and its control byte. Every
 * programming resets the not-ready, unit-attention and INQUIRY-failure counters and may change the
 * revision.
 */
#include "sim/sim_drive.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <utility>

#include "platform/layer/output_place.h"

namespace romlift::sim {

namespace {

// Operation codes and vendor functions the drives know.
constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::uint8_t kVendor = 0xF3;

// The INQUIRY additional length byte comes out as 96 - 5 = 91.
constexpr std::size_t kInquirySize = 96;
constexpr std::size_t kInfoBlockSize = 128;
constexpr std::size_t kProbeSize = 128;
constexpr std::uint8_t kVendorInquiryControl = 0xC0;
constexpr std::size_t kIdBlockSize = 6;

// Additional sense codes.
constexpr std::uint8_t kAscInvalidOpcode = 0x20;
constexpr std::uint8_t kAscInvalidField = 0x24;
constexpr std::uint8_t kAscLbaOutOfRange = 0x21;
constexpr std::uint8_t kAscPowerOnReset = 0x29;
constexpr std::uint8_t kAscBecomingReady = 0x04;

DriveAnswer fail(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq = 0) {
  return DriveAnswer{false, key, asc, ascq, 0, std::nullopt};
}

DriveAnswer illegal(std::uint8_t asc = kAscInvalidField) {
  return fail(kSenseIllegalRequest, asc);
}

// Example: bytes 01h 00h at `at` give 256.
std::uint32_t be16(std::span<const std::uint8_t> cdb, std::size_t at) {
  return static_cast<std::uint32_t>(cdb[at] << 8 | cdb[at + 1]);
}

std::uint32_t be24(std::span<const std::uint8_t> cdb, std::size_t at) {
  return static_cast<std::uint32_t>(cdb[at] << 16 | cdb[at + 1] << 8 | cdb[at + 2]);
}

std::uint32_t be32(std::span<const std::uint8_t> cdb, std::size_t at) {
  // The top byte is widened before the shift; a uint8_t promoted to int and shifted left by 24
  // could overflow int.
  return static_cast<std::uint32_t>(cdb[at]) << 24 | be24(cdb, at + 1);
}

void putText(std::span<std::uint8_t> reply, std::size_t at, std::size_t width,
             const std::string& text) {
  // Exactly `width` bytes are written: longer text is cut and shorter text padded, e.g. "KTV" in 8
  // gives "KTV" and five blanks.
  for (std::size_t i = 0; i < width; ++i) {
    reply[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
  }
}

std::string hexByte(std::uint8_t value) {
  char text[3];
  // Two lowercase digits, e.g. C0h gives "c0"; used in flash area names.
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

// Copies as much of `reply` as the transfer and the command's own length take.
void answerIn(std::span<std::uint8_t> data, std::span<const std::uint8_t> reply,
              std::size_t allocation) {
  // Example: a 96-byte reply, allocation 36 and a 255-byte buffer copy 36 bytes; the rest of the
  // buffer is left as it was.
  const std::size_t n = std::min({data.size(), reply.size(), allocation});
  std::copy_n(reply.begin(), n, data.begin());
}

}  // namespace

void SimDrive::Staging::store(std::size_t address, std::span<const std::uint8_t> data) {
  const std::size_t end = address + data.size();
  if (bytes.size() < end) {
    // Bytes never sent read 0xFF like erased flash and stay marked unsent. Example: 16 bytes at
    // 100h into an empty staging grow it to 110h.
    bytes.resize(end, 0xFF);
    sent.resize(end, false);
  }
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(address));
  std::fill_n(sent.begin() + static_cast<std::ptrdiff_t>(address), data.size(), true);
  low = std::min(low, address);
  // low and high span every block stored since the last reset, gaps included.
  high = std::max(high, end);
}

SimDrive::SimDrive(DeviceSpec setup, std::uint8_t hostAdapter, std::string dumpFolder,
                   std::uint64_t& commandOrder)
    : setup_(std::move(setup)),
      hostAdapter_(hostAdapter),
      dumpFolder_(std::move(dumpFolder)),
      revision_(setup_.revision),
      faultHits_(setup_.faults.size(), 0),
      commandOrder_(commandOrder) {
  std::vector<std::uint8_t>& block7 = infoBlock(7);
  // Block 7 exists from the start with the scenario's triple at 122-127 and zeros elsewhere.
  std::copy(setup_.block7Triple.begin(), setup_.block7Triple.end(), block7.begin() + 122);
}

SimDrive::~SimDrive() {
  writeDump();
}

std::vector<std::uint8_t>& SimDrive::infoBlock(std::uint16_t number) {
  // On first use a block is created as 128 zero bytes; an existing block is left alone, so reading
  // an unwritten block gives zeros.
  auto [it, added] = infoBlocks_.try_emplace(number, kInfoBlockSize, std::uint8_t{0});
  return it->second;
}

DriveAnswer SimDrive::execute(std::span<const std::uint8_t> cdb, DataDirection direction,
                              std::span<std::uint8_t> data) {
  if (cdb.empty()) return illegal(kAscInvalidOpcode);
  const std::uint64_t order = ++commandOrder_;
  // Matching comes first, so every fault counter counts every command, including ones that end up
  // failing.
  const FaultSpec* fault = matchFault(cdb);
  // The signal fires before the command is answered, as if the drive were busy with it; a set hook
  // receives it instead of the process.
  if (fault != nullptr && fault->signal) {
    if (signalHook) {
      signalHook(*fault->signal, order);
    } else {
      std::raise(*fault->signal);
    }
  }
  bool changedNow = false;
  // The count is checked before this INQUIRY is added. With afterInquiries 2, the first two
  // INQUIRY commands see the old identity and the third sees the new one; the change happens once.
  if (cdb[0] == kInquiry && setup_.identityChange && !identityChanged_ &&
      inquiriesAnswered_ >= setup_.identityChange->afterInquiries) {
    const IdentityChange& change = *setup_.identityChange;
    if (change.vendor) setup_.vendor = *change.vendor;
    if (change.product) setup_.product = *change.product;
    if (change.revision) revision_ = *change.revision;
    identityChanged_ = changedNow = true;
  }
  if (cdb[0] == kInquiry) ++inquiriesAnswered_;
  DriveAnswer result;
  if (fault != nullptr && fault->fails()) {
    // A fault with no sense key that still fails (no ms, signal or data length) reports key 04h.
    result = fail(fault->senseKey.value_or(0x04), fault->asc, fault->ascq);
  } else if (fault != nullptr && fault->dataLength && direction == DataDirection::in) {
    // The whole answer is made, and only its first bytes reach the caller's buffer.
    std::vector<std::uint8_t> whole(data.size(), 0);
    result = answer(cdb, direction, whole);
    const std::size_t n = std::min<std::size_t>(*fault->dataLength, data.size());
    std::copy_n(whole.begin(), n, data.begin());
    result.delivered = n;
  } else {
    result = answer(cdb, direction, data);
  }
  // commandMs is added to the answer's own time, such as programMs; a fault's ms replaces the
  // total. Example: programMs 1000 and commandMs 5 give 1005, and a fault with ms 50 gives 50.
  result.durationMs += setup_.commandMs;
  if (fault != nullptr && fault->ms) result.durationMs = *fault->ms;
  if (recording_) {
    CommandRecord& entry = record_.emplace_back();
    entry.cdb.assign(cdb.begin(), cdb.end());
    entry.direction = direction;
    entry.length = data.size();
    entry.ok = result.ok;
    entry.senseKey = result.senseKey;
    if (direction == DataDirection::in && result.ok) {
      // Only the bytes actually delivered of a successful data-in are kept.
      entry.dataIn.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(
                                                           result.delivered.value_or(data.size())));
    } else if (direction == DataDirection::out) {
      entry.dataOut.assign(data.begin(), data.end());
    }
    entry.identityChangedBefore = changedNow;
    entry.order = order;
  }
  // Blocks of a download are many; the dump is brought up to date at the next other command.
  const bool downloadBlock = cdb[0] == kWriteBuffer && cdb.size() > 1 &&
                             ((cdb[1] & 0x1F) == 0x05 || (cdb[1] & 0x1F) == 0x06);
  // A mode 05h write is marked dirty at once but reaches the file only with the next command that
  // is not a download block, or at destruction.
  if (!downloadBlock) writeDump();
  return result;
}

const FaultSpec* SimDrive::matchFault(std::span<const std::uint8_t> cdb) {
  const FaultSpec* hit = nullptr;
  for (std::size_t i = 0; i < setup_.faults.size(); ++i) {
    const FaultSpec& fault = setup_.faults[i];
    if (fault.cdbPrefix.size() > cdb.size() ||
        !std::equal(fault.cdbPrefix.begin(), fault.cdbPrefix.end(), cdb.begin())) {
      continue;
    }
    // Every matching fault's counter advances, even after an earlier fault has taken this command,
    // so each fault's nth counts all commands it matches. The first fault in list order wins.
    const std::uint32_t seen = ++faultHits_[i];
    const bool inRange =
        seen >= fault.nth &&
        (fault.count < 0 || static_cast<std::int64_t>(seen - fault.nth) < fault.count);
    if (inRange && hit == nullptr) hit = &fault;
  }
  return hit;
}

DriveAnswer SimDrive::answer(std::span<const std::uint8_t> cdb, DataDirection direction,
                             std::span<std::uint8_t> data) {
  // Every command the drives know moves its data one way only.
  auto expect = [&](DataDirection wanted) { return direction == wanted; };
  switch (cdb[0]) {
    case kInquiry:
      if (!expect(DataDirection::in)) return illegal();
      return inquiry(cdb, data);
    case kTestUnitReady:
      if (!expect(DataDirection::none)) return illegal();
      return testUnitReady();
    case kWriteBuffer:
      if (!expect(DataDirection::out)) return illegal();
      return writeBuffer(cdb, data);
    case kVendor:
      if (!setup_.vendorQuery && !setup_.vendorProbe) return illegal(kAscInvalidOpcode);
      return vendor(cdb, direction, data);
    default:
      return illegal(kAscInvalidOpcode);
  }
}

DriveAnswer SimDrive::inquiry(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
  // Bytes 4 and 5 are read below.
  if (cdb.size() < 6) return illegal();
  if (inquiryFailuresLeft_ > 0) {
    --inquiryFailuresLeft_;
    // Each INQUIRY after programming uses up one of these failures before the drive answers again.
    return fail(kSenseNotReady, kAscBecomingReady, 0x01);
  }
  std::array<std::uint8_t, kInquirySize> reply{};
  reply[0] = setup_.inquiryType.value_or(setup_.type);
  reply[1] = 0x80;  // removable medium
  reply[3] = 0x02;  // response data format
  reply[4] = static_cast<std::uint8_t>(kInquirySize - 5);
  putText(reply, 8, 8, setup_.vendor);
  putText(reply, 16, 16, setup_.product);
  putText(reply, 32, 4, revision_);
  // The tail is cut at 60 bytes, the room between byte 36 and the end of the reply.
  const std::size_t tail = std::min(setup_.inquiryTail.size(), kInquirySize - 36);
  std::copy_n(setup_.inquiryTail.begin(), tail, reply.begin() + 36);
  // Control byte C0h picks the vendor triple when one is set, else inquiry36; either one
  // overwrites the first six tail bytes.
  const bool vendorBits = cdb[5] == kVendorInquiryControl;
  const std::optional<Triple>& triple =
      vendorBits && setup_.vendorTriple ? setup_.vendorTriple : setup_.inquiry36;
  if (triple) std::copy(triple->begin(), triple->end(), reply.begin() + 36);
  // The default comes from the scenario's first revision, not revision_, so it stays put after
  // flashing or an identity change. It is written after the tail and overrides byte 90 of the
  // tail.
  reply[90] = setup_.familyChar.value_or(
      setup_.revision.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(setup_.revision[0]));
  // The allocation length is one byte, so at most 255 bytes are asked for and at most 96 given.
  answerIn(data, reply, cdb[4]);
  return {};
}

DriveAnswer SimDrive::testUnitReady() {
  // Programming sets how many TEST UNIT READY commands fail; each failing one uses up one.
  if (readyFailuresLeft_ == 0) return {};
  --readyFailuresLeft_;
  if (setup_.notReadyAfterFlash) return fail(kSenseNotReady, kAscBecomingReady, 0x01);
  return fail(kSenseUnitAttention, kAscPowerOnReset);
}

DriveAnswer SimDrive::writeBuffer(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) {
  if (cdb.size() < 10) return illegal();
  const std::uint8_t mode = cdb[1] & 0x1F;
  // Offset comes from bytes 3-5 and parameter length from bytes 7-8.
  const std::uint32_t offset = be24(cdb, 3);
  const std::uint32_t length = be16(cdb, 7);
  const std::uint8_t control = cdb[9];
  // The transfer must match the declared length exactly.
  if (data.size() != length) return illegal();
  // This check comes before the range check, because here the offset bytes are not an address.
  if (mode == 0x05 && control == kVendorInquiryControl) {
    // The identification block: its offset bytes carry the three values, not an address.
    program("wb05-" + hexByte(control), 0,
            data.first(std::min<std::size_t>(data.size(), kIdBlockSize)));
    return {};
  }
  if (offset + data.size() > kFlashSize) return illegal(kAscLbaOutOfRange);
  switch (mode) {
    case 0x01:  // opens a download: what an earlier one left is dropped
      // Mode 01h itself stores nothing.
      downloadStaging_ = Staging{};
      return {};
    case 0x05:  // download and save at once
      program("wb05-" + hexByte(control), offset, data);
      return {};
    case 0x06:  // download, saved by mode 07h
      downloadStaging_.store(offset, data);
      return {};
    case 0x07: {
      // The area name comes from the mode 07h command's own control byte, not from that of the
      // staged blocks.
      program("wb07-" + hexByte(control), downloadStaging_);
      DriveAnswer done;
      done.durationMs = setup_.programMs;
      return done;
    }
    default:
      return illegal();
  }
}

DriveAnswer SimDrive::vendor(std::span<const std::uint8_t> cdb, DataDirection direction,
                             std::span<std::uint8_t> data) {
  if (cdb.size() < 12) return illegal();
  const std::uint8_t group = cdb[1];
  const std::uint8_t function = cdb[2];
  if (group == 0x0E && function == 0x02) {  // VENDOR PROBE
    if (!setup_.vendorProbe || direction != DataDirection::in) return illegal(kAscInvalidOpcode);
    std::array<std::uint8_t, kProbeSize> reply{};
    putText(reply, 0, 16, setup_.product);
    answerIn(data, reply, kProbeSize);
    return {};
  }
  if (group != 0x0F) return illegal(kAscInvalidOpcode);
  switch (function) {
    case 0x00: {  // VENDOR QUERY
      if (!setup_.vendorQuery || direction != DataDirection::in) return illegal(kAscInvalidOpcode);
      // The answer is zeros, as many as bytes 7-8 ask for, cut to the buffer.
      std::vector<std::uint8_t> reply(be16(cdb, 7), 0);
      answerIn(data, reply, reply.size());
      return {};
    }
    case 0x01: {  // WRITE INFO BLOCK
      const std::uint32_t length = be16(cdb, 7);
      // Blocks hold 128 bytes; a shorter write changes only the block's first bytes. The block
      // number comes from bytes 5-6.
      if (direction != DataDirection::out || data.size() != length || length > kInfoBlockSize) {
        return illegal();
      }
      std::copy(data.begin(), data.end(),
                infoBlock(static_cast<std::uint16_t>(be16(cdb, 5))).begin());
      return {};
    }
    case 0x02: {  // READ INFO BLOCK
      if (direction != DataDirection::in) return illegal();
      // At most the smaller of the buffer, 128 and bytes 7-8 is answered.
      answerIn(data, infoBlock(static_cast<std::uint16_t>(be16(cdb, 5))), be16(cdb, 7));
      return {};
    }
    case 0x80: {  // PROGRAM FLASH
      if (direction != DataDirection::none) return illegal();
      // The area name comes from byte 3.
      program("pf-" + hexByte(cdb[3]), uploadStaging_);
      DriveAnswer done;
      done.durationMs = setup_.programMs;
      return done;
    }
    case 0x82: {  // UPLOAD BLOCK
      // Address comes from bytes 4-7 and length from bytes 8-9; the sum is taken in 64 bits so an
      // address near the top cannot wrap.
      const std::uint32_t address = be32(cdb, 4);
      const std::uint32_t length = be16(cdb, 8);
      if (direction != DataDirection::out || data.size() != length) return illegal();
      if (static_cast<std::uint64_t>(address) + length > kFlashSize) {
        return illegal(kAscLbaOutOfRange);
      }
      uploadStaging_.store(address, data);
      return {};
    }
    default:
      return illegal(kAscInvalidOpcode);
  }
}

std::vector<std::uint8_t>& SimDrive::areaMemory(const std::string& area, std::size_t end) {
  std::vector<std::uint8_t>& memory = flash_[area];
  // Room for the whole flash from the start, so that an area growing block by block is never
  // copied to a larger allocation; only the bytes up to `end` are touched.
  if (memory.capacity() < kFlashSize) memory.reserve(kFlashSize);
  // New bytes are 0xFF like erased flash; bytes already in the area are kept.
  if (memory.size() < end) memory.resize(end, 0xFF);
  // The mark makes writeDump rewrite this area's file.
  dirty_[area] = true;
  return memory;
}

void SimDrive::program(const std::string& area, Staging& staged) {
  std::vector<std::uint8_t>& memory = areaMemory(area, staged.high);
  for (std::size_t i = staged.low; i < staged.high; ++i) {
    // Only sent bytes overwrite flash; gaps keep the area's earlier content.
    if (staged.sent[i]) memory[i] = staged.bytes[i];
  }
  // The staging is emptied, so the next commit starts from nothing.
  staged = Staging{};
  reloadAfterProgramming();
}

void SimDrive::program(const std::string& area, std::size_t address,
                       std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t>& memory = areaMemory(area, address + data.size());
  std::copy(data.begin(), data.end(), memory.begin() + static_cast<std::ptrdiff_t>(address));
  reloadAfterProgramming();
}

void SimDrive::reloadAfterProgramming() {
  ++programmings_;
  // notReadyAfterFlash forces at least one failure: with unitAttentions 0 it becomes 1.
  readyFailuresLeft_ = setup_.notReadyAfterFlash ? std::max<std::uint32_t>(setup_.unitAttentions, 1)
                                                 : setup_.unitAttentions;
  inquiryFailuresLeft_ = setup_.inquiryFailsAfterFlash;
  // This overrides any revision set by an earlier identity change.
  if (setup_.revisionAfterFlash) revision_ = *setup_.revisionAfterFlash;
}

void SimDrive::writeDump() {
  if (dumpFolder_.empty()) return;
  for (auto& [area, changed] : dirty_) {
    if (!changed) continue;
    // Example: folder "/d", host adapter 0, target 2, area "pf-00" give "/d/ha0-t2-pf-00.bin".
    const std::string path = dumpFolder_ + "/ha" + std::to_string(hostAdapter_) + "-t" +
                             std::to_string(setup_.target) + "-" + area + ".bin";
    // A FIFO or device planted under the dump's name is left alone.
    if (!layer::fileProblem(path).empty()) continue;
    // The whole area is written each time, replacing the earlier file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<std::uint8_t>& memory = flash_[area];
    out.write(reinterpret_cast<const char*>(memory.data()),
              static_cast<std::streamsize>(memory.size()));
    changed = false;
  }
}

}  // namespace romlift::sim
