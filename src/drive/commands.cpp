#include "drive/commands.h"

#include <algorithm>

namespace romlift {

namespace {

// Operation codes.
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::uint8_t kVendor = 0xF3;
// Vendor groups and functions (command bytes 1 and 2).
constexpr std::uint8_t kGroupProbe = 0x0E;
constexpr std::uint8_t kGroupFlash = 0x0F;
constexpr std::uint8_t kFnProbe = 0x02;
constexpr std::uint8_t kFnQuery = 0x00;
constexpr std::uint8_t kFnWriteInfoBlock = 0x01;
constexpr std::uint8_t kFnReadInfoBlock = 0x02;
constexpr std::uint8_t kFnProgramFlash = 0x80;
constexpr std::uint8_t kFnUploadBlock = 0x82;

// Widths of the command fields that carry a caller's number.
constexpr std::uint32_t kMaxLength16 = 0xFFFF;
constexpr std::uint32_t kMaxOffset24 = 0xFF'FFFF;

bool send(Transport& transport, Direction direction, std::uint32_t transferLength, const Cdb& cdb) {
  // What a command reads starts from zeros, so no answer is ever taken from what an earlier
  // command left in the buffer.
  if (direction == Direction::in && transferLength <= kTransferBufferSize) {
    std::fill_n(transport.transferBuffer.begin(), transferLength, std::uint8_t{0});
  }
  transport.prepareRequest();
  transport.setCommand(direction, transferLength, cdb);
  return transport.executeRequest();
}

}  // namespace

bool inquiry(Transport& transport, std::uint8_t allocationLength, std::uint8_t control) {
  const std::uint8_t a = allocationLength;
  return send(transport, Direction::in, a,
              {kInquiry, 0x00, 0x00, 0x00, a, control, 0, 0, 0, 0, 0, 0});
}

bool vendorInquiry(Transport& transport) {
  return inquiry(transport, kInquiryLength, kVendorInquiryControl);
}

bool testUnitReady(Transport& transport) {
  return send(transport, Direction::none, 0, {kTestUnitReady, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

bool vendorProbe(Transport& transport) {
  return send(transport, Direction::in, kVendorProbeLength,
              {kVendor, kGroupProbe, kFnProbe, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

bool vendorQuery(Transport& transport, std::uint32_t length) {
  const std::uint32_t n = length;
  if (n > kMaxLength16) return false;
  return send(transport, Direction::in, n,
              {kVendor, kGroupFlash, kFnQuery, 0, 0, 0, 0, byte1(n), byte0(n), 0, 0, 0});
}

bool writeInfoBlock(Transport& transport, std::uint32_t length, std::uint16_t block) {
  const std::uint32_t n = length;
  const std::uint32_t b = block;
  if (n > kMaxLength16) return false;
  return send(transport, Direction::out, n,
              {kVendor, kGroupFlash, kFnWriteInfoBlock, 0, 0, byte1(b), byte0(b), byte1(n),
               byte0(n), 0, 0, 0});
}

bool readInfoBlock(Transport& transport, std::uint16_t block) {
  const std::uint32_t b = block;
  return send(
      transport, Direction::in, kInfoBlockLength,
      {kVendor, kGroupFlash, kFnReadInfoBlock, 0, 0, byte1(b), byte0(b), 0x00, 0x80, 0, 0, 0});
}

bool programFlash(Transport& transport, std::uint8_t option) {
  transport.prepareRequest();
  transport.setCommand(Direction::none, 0,
                       {kVendor, kGroupFlash, kFnProgramFlash, option, 0, 0, 0, 0, 0, 0, 0, 0});
  transport.longOperation = true;
  return transport.executeRequest();
}

bool uploadBlock(Transport& transport, std::uint32_t driveAddress, std::uint32_t length,
                 std::uint8_t optionP, std::uint8_t optionQ) {
  const std::uint32_t d = driveAddress;
  const std::uint32_t n = length;
  if (n > kMaxLength16) return false;
  return send(transport, Direction::out, n,
              {kVendor, kGroupFlash, kFnUploadBlock, 0, byte3(d), byte2(d), byte1(d), byte0(d),
               byte1(n), byte0(n), optionP, optionQ});
}

bool writeBuffer(Transport& transport, std::uint8_t mode, std::uint8_t bufferId,
                 std::uint32_t offset, std::uint32_t length, std::uint8_t control) {
  const std::uint32_t f = offset;
  const std::uint32_t n = length;
  if (f > kMaxOffset24 || n > kMaxLength16) return false;
  return send(transport, Direction::out, n,
              {kWriteBuffer, mode, bufferId, byte2(f), byte1(f), byte0(f), 0, byte1(n), byte0(n),
               control, 0, 0});
}

bool writeBufferBytes(Transport& transport, std::uint8_t mode, std::uint8_t bufferId,
                      std::uint8_t offset2, std::uint8_t offset1, std::uint8_t offset0,
                      std::uint32_t length, std::uint8_t control) {
  const std::uint32_t n = length;
  if (n > kMaxLength16) return false;
  return send(transport, Direction::out, n,
              {kWriteBuffer, mode, bufferId, offset2, offset1, offset0, 0, byte1(n), byte0(n),
               control, 0, 0});
}

}  // namespace romlift
