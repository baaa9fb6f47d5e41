#include "drive/answers.h"

#include <algorithm>

namespace romlift {

namespace {

constexpr std::size_t kTextStart = 8;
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

}  // namespace

InquiryAnswer inquiryAnswer(const Transport& transport) {
  const auto& buffer = transport.transferBuffer;
  InquiryAnswer answer;
  answer.text = textUpToZero(transport, kTextStart, kTextEnd);
  answer.identity = textUpToZero(transport, kTextStart, kIdentityEnd);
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
