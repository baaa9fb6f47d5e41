/*
 * Builds a 12-byte command block for each drive command and sends it through the link's device,
 * along with the link's time-out and long-wait flag. A command that reads fills a zeroed local
 * buffer and produces a typed answer only from a good outcome. A command that writes sends the
 * caller's bytes. Lengths and offsets are checked before anything is built; one too wide for its
 * field returns a default Outcome without being sent. programFlash turns on the link's long wait,
 * so every later command through the same link also runs under it.
 */
#include "drive/commands.h"

#include <array>
#include <memory>

#include "scsi/codes.h"

namespace romlift {

namespace {

using namespace scsi;

// Bytes of a big-endian number, most significant first, as command blocks carry them.
constexpr std::uint8_t byte3(std::uint32_t value) {
  // For 0x12345678, byte3 gives 12h, and byte2, byte1 and byte0 give 34h, 56h and 78h.
  return static_cast<std::uint8_t>(value >> 24);
}
constexpr std::uint8_t byte2(std::uint32_t value) {
  return static_cast<std::uint8_t>(value >> 16);
}
constexpr std::uint8_t byte1(std::uint32_t value) {
  return static_cast<std::uint8_t>(value >> 8);
}
constexpr std::uint8_t byte0(std::uint32_t value) {
  return static_cast<std::uint8_t>(value);
}

// Widths of the command fields that carry a caller's number.
constexpr std::uint32_t kMaxLength16 = 0xFFFF;
constexpr std::uint32_t kMaxOffset24 = 0xFF'FFFF;

// The most any command here reads: a vendor query may ask for a 16-bit length.
using ReadBuffer = std::array<std::uint8_t, kMaxLength16>;

// The link's time-out and long-wait flag are read at each call, so a change to the link affects
// every later command.
Outcome send(DriveLink& drive, Direction direction, std::span<std::uint8_t> data, const Cdb& cdb) {
  return drive.device.execute({cdb, direction, data, drive.timeout, drive.longWait});
}

bool fitsSixteenBits(std::size_t length) {
  return length <= kMaxLength16;
}

}  // namespace

Reply<InquiryAnswer> inquiry(DriveLink& drive, std::uint8_t allocationLength,
                             std::uint8_t control) {
  const std::uint8_t a = allocationLength;
  std::array<std::uint8_t, 0xFF> bytes{};
  // Since the allocation length is a byte, at most 255 bytes are asked for, which always fits the
  // array.
  const std::span<std::uint8_t> data = std::span(bytes).first(a);
  Reply<InquiryAnswer> reply;
  reply.outcome =
      send(drive, Direction::in, data, {kInquiry, 0x00, 0x00, 0x00, a, control, 0, 0, 0, 0, 0, 0});
  // Only the received prefix is parsed: a drive that returns 36 of 96 bytes yields an answer built
  // from 36 bytes.
  if (reply.outcome.good) reply.answer = inquiryAnswer(data.first(reply.outcome.received));
  return reply;
}

Reply<InquiryAnswer> vendorInquiry(DriveLink& drive) {
  return inquiry(drive, kInquiryLength, kVendorInquiryControl);
}

Outcome testUnitReady(DriveLink& drive) {
  return send(drive, Direction::none, {}, {kTestUnitReady, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

Outcome vendorProbe(DriveLink& drive) {
  std::array<std::uint8_t, kVendorProbeLength> bytes{};
  return send(drive, Direction::in, bytes,
              {kVendor, kGroupProbe, kFnProbe, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

Outcome vendorQuery(DriveLink& drive, std::uint32_t length) {
  const std::uint32_t n = length;
  // A length of 70000 is refused here rather than cut to 4464, which is also what keeps first(n)
  // inside the 65535-byte buffer.
  if (!fitsSixteenBits(n)) return Outcome{};
  auto bytes = std::make_unique<ReadBuffer>();
  return send(drive, Direction::in, std::span(*bytes).first(n),
              {kVendor, kGroupFlash, kFnQuery, 0, 0, 0, 0, byte1(n), byte0(n), 0, 0, 0});
}

Outcome writeInfoBlock(DriveLink& drive, const InfoBlock& block, std::uint16_t number) {
  const std::uint32_t b = number;
  // This copy gives the command writable bytes, because the caller's block is const.
  InfoBlock sent = block;
  const std::uint32_t n = static_cast<std::uint32_t>(sent.bytes.size());
  return send(drive, Direction::out, sent.bytes,
              {kVendor, kGroupFlash, kFnWriteInfoBlock, 0, 0, byte1(b), byte0(b), byte1(n),
               byte0(n), 0, 0, 0});
}

Reply<InfoBlock> readInfoBlock(DriveLink& drive, std::uint16_t number) {
  const std::uint32_t b = number;
  InfoBlock block;
  Reply<InfoBlock> reply;
  // The length field 00h 80h asks for 128 bytes.
  reply.outcome =
      send(drive, Direction::in, block.bytes,
           {kVendor, kGroupFlash, kFnReadInfoBlock, 0, 0, byte1(b), byte0(b), 0x00, 0x80, 0, 0, 0});
  // A short read gives no answer, only the outcome.
  if (reply.outcome.good && reply.outcome.received == block.bytes.size()) reply.answer = block;
  return reply;
}

Outcome programFlash(DriveLink& drive, std::uint8_t option) {
  // The flag is set before sending, so PROGRAM FLASH itself runs under the long wait, and nothing
  // here clears it.
  drive.longWait = true;
  return send(drive, Direction::none, {},
              {kVendor, kGroupFlash, kFnProgramFlash, option, 0, 0, 0, 0, 0, 0, 0, 0});
}

Outcome uploadBlock(DriveLink& drive, std::uint32_t driveAddress, std::span<std::uint8_t> data,
                    std::uint8_t optionP, std::uint8_t optionQ) {
  const std::uint32_t d = driveAddress;
  if (!fitsSixteenBits(data.size())) return Outcome{};
  const auto n = static_cast<std::uint32_t>(data.size());
  // The whole 32-bit address goes in bytes 4 to 7: D = 00012000h with 4096 bytes gives 00 01 20
  // 00, then the length 10 00.
  return send(drive, Direction::out, data,
              {kVendor, kGroupFlash, kFnUploadBlock, 0, byte3(d), byte2(d), byte1(d), byte0(d),
               byte1(n), byte0(n), optionP, optionQ});
}

Outcome writeBuffer(DriveLink& drive, std::uint8_t mode, std::uint8_t bufferId,
                    std::uint32_t offset, std::span<std::uint8_t> data, std::uint8_t control) {
  const std::uint32_t f = offset;
  // An offset of 1000000h needs 25 bits, so it fails unsent.
  if (f > kMaxOffset24 || !fitsSixteenBits(data.size())) return Outcome{};
  const auto n = static_cast<std::uint32_t>(data.size());
  return send(drive, Direction::out, data,
              {kWriteBuffer, mode, bufferId, byte2(f), byte1(f), byte0(f), 0, byte1(n), byte0(n),
               control, 0, 0});
}

Outcome writeBufferBytes(DriveLink& drive, std::uint8_t mode, std::uint8_t bufferId,
                         std::uint8_t offset2, std::uint8_t offset1, std::uint8_t offset0,
                         std::span<std::uint8_t> data, std::uint8_t control) {
  // Only the length is checked, because the three offset bytes go into the block as given.
  if (!fitsSixteenBits(data.size())) return Outcome{};
  const auto n = static_cast<std::uint32_t>(data.size());
  return send(drive, Direction::out, data,
              {kWriteBuffer, mode, bufferId, offset2, offset1, offset0, 0, byte1(n), byte0(n),
               control, 0, 0});
}

}  // namespace romlift
