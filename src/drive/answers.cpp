#include "drive/answers.h"

#include <algorithm>

namespace romlift {

namespace {

constexpr std::size_t kPeripheralByte = 0;
constexpr std::uint8_t kPeripheralTypeMask = 0x1F;
constexpr std::size_t kAdditionalLengthByte = 4;
constexpr std::size_t kHeaderLength = 5;  // the bytes before and with the additional length
constexpr std::size_t kTextStart = 8;
constexpr std::size_t kProductStart = 16;
constexpr std::size_t kIdentityEnd = 36;
constexpr std::size_t kTextEnd = 96;
constexpr std::size_t kProductTail = 20;
constexpr std::size_t kRevision = 32;
constexpr std::size_t kInquiryTriple = 36;
constexpr std::size_t kFamilyChar = 90;
constexpr std::size_t kBlockTriple = 122;
constexpr std::size_t kSenseKeyByte = 2;

template <std::size_t N>
std::array<char, N> charsAt(const Transport& transport, std::size_t offset) {
  std::array<char, N> chars{};
  std::transform(transport.transferBuffer.begin() + static_cast<std::ptrdiff_t>(offset),
                 transport.transferBuffer.begin() + static_cast<std::ptrdiff_t>(offset + N),
                 chars.begin(), [](std::uint8_t b) { return static_cast<char>(b); });
  return chars;
}

std::string textUpToZero(const Transport& transport, std::size_t begin, std::size_t end) {
  const auto first = transport.transferBuffer.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto last = transport.transferBuffer.begin() + static_cast<std::ptrdiff_t>(end);
  return std::string(first, std::find(first, last, std::uint8_t{0}));
}

// A drive pads its identity with zero bytes where it should with blanks; shown as blanks, its
// product and revision are not cut short at the first of them.
std::string textWithBlanks(const Transport& transport, std::size_t begin, std::size_t end) {
  std::string text(end - begin, ' ');
  std::transform(transport.transferBuffer.begin() + static_cast<std::ptrdiff_t>(begin),
                 transport.transferBuffer.begin() + static_cast<std::ptrdiff_t>(end), text.begin(),
                 [](std::uint8_t b) { return b == 0 ? ' ' : static_cast<char>(b); });
  return text;
}

}  // namespace

InquiryAnswer inquiryAnswer(const Transport& transport) {
  const auto& buffer = transport.transferBuffer;
  InquiryAnswer answer;
  answer.peripheralType = buffer[kPeripheralByte] & kPeripheralTypeMask;
  answer.identityComplete = buffer[kAdditionalLengthByte] + kHeaderLength >= kIdentityEnd;
  answer.identity = textWithBlanks(transport, kTextStart, kIdentityEnd);
  answer.text = answer.identity + textUpToZero(transport, kIdentityEnd, kTextEnd);
  answer.vendorBytes = charsAt<8>(transport, kTextStart);
  answer.productBytes = charsAt<16>(transport, kProductStart);
  answer.productTail = charsAt<4>(transport, kProductTail);
  answer.revision = charsAt<4>(transport, kRevision);
  std::copy_n(buffer.begin() + kInquiryTriple, answer.triple.size(), answer.triple.begin());
  answer.familyChar = static_cast<char>(buffer[kFamilyChar]);
  return answer;
}

package::IdTriple InfoBlock::triple() const {
  package::IdTriple triple{};
  std::copy_n(bytes.begin() + kBlockTriple, triple.size(), triple.begin());
  return triple;
}

void InfoBlock::setTriple(const package::IdTriple& triple) {
  std::copy(triple.begin(), triple.end(), bytes.begin() + kBlockTriple);
}

InfoBlock infoBlock(const Transport& transport) {
  InfoBlock block;
  std::copy_n(transport.transferBuffer.begin(), block.bytes.size(), block.bytes.begin());
  return block;
}

bool writeInfoBlock(Transport& transport, const InfoBlock& block, std::uint16_t number) {
  std::copy(block.bytes.begin(), block.bytes.end(), transport.transferBuffer.begin());
  return writeInfoBlock(transport, kInfoBlockLength, number);
}

SenseAnswer senseAnswer(const Transport& transport) {
  return SenseAnswer{transport.sense[kSenseKeyByte]};
}

}  // namespace romlift
