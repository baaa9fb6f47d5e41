/*
 * Parses a raw INQUIRY answer into an InquiryAnswer, and reads or writes the triple in an
 * information block. AnswerBytes wraps the returned span so that any read past its end yields
 * zero. inquiryAnswer copies fixed byte ranges through it, and sets the triple and the family
 * character only when the answer reached them.
 */
#include "drive/answers.h"

#include <algorithm>

namespace romlift {

namespace {

constexpr std::size_t kPeripheralByte = 0;
constexpr std::uint8_t kPeripheralTypeMask = 0x1F;
constexpr std::size_t kAdditionalLengthByte = 4;
// The additional length counts the bytes after these five: a value of 31 gives 31 + 5 = 36, which
// reaches the end of the identity.
constexpr std::size_t kHeaderLength = 5;  // the bytes before and with the additional length
constexpr std::size_t kTextStart = 8;
constexpr std::size_t kProductStart = 16;
constexpr std::size_t kIdentityEnd = 36;
constexpr std::size_t kTextEnd = 96;
// Byte 20 lies inside the product field (16-31), so productTail overlaps productBytes.
constexpr std::size_t kProductTail = 20;
constexpr std::size_t kRevision = 32;
constexpr std::size_t kInquiryTriple = 36;
constexpr std::size_t kFamilyChar = 90;
constexpr std::size_t kBlockTriple = 122;

// An answer's bytes, zero past what came back.
class AnswerBytes {
 public:
  explicit AnswerBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Reading past the data gives 0 rather than leaving the span.
  std::uint8_t operator[](std::size_t i) const { return i < bytes_.size() ? bytes_[i] : 0; }
  std::size_t size() const { return bytes_.size(); }

  template <std::size_t N>
  std::array<char, N> charsAt(std::size_t offset) const {
    std::array<char, N> chars{};
    for (std::size_t i = 0; i < N; ++i) chars[i] = static_cast<char>((*this)[offset + i]);
    return chars;
  }

  std::string textUpToZero(std::size_t begin, std::size_t end) const {
    std::string text;
    // Stops at end or at the first zero byte, and the bytes past the data also read as zero.
    for (std::size_t i = begin; i < end && (*this)[i] != 0; ++i) {
      text.push_back(static_cast<char>((*this)[i]));
    }
    return text;
  }

  // A drive pads its identity with zero bytes where it should with blanks; shown as blanks,
  // its product and revision are not cut short at the first of them.
  std::string textWithBlanks(std::size_t begin, std::size_t end) const {
    // Starting from all blanks makes missing and zero bytes alike show as blanks; end must not be
    // below begin.
    std::string text(end - begin, ' ');
    for (std::size_t i = begin; i < end; ++i) {
      if ((*this)[i] != 0) text[i - begin] = static_cast<char>((*this)[i]);
    }
    return text;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

InquiryAnswer inquiryAnswer(std::span<const std::uint8_t> data) {
  const AnswerBytes bytes(data);
  InquiryAnswer answer;
  answer.peripheralType = bytes[kPeripheralByte] & kPeripheralTypeMask;
  // Both the bytes received and the drive's own stated length must reach byte 36; either one alone
  // can come from a short answer.
  answer.identityComplete =
      bytes.size() >= kIdentityEnd && bytes[kAdditionalLengthByte] + kHeaderLength >= kIdentityEnd;
  answer.identity = bytes.textWithBlanks(kTextStart, kIdentityEnd);
  answer.text = answer.identity + bytes.textUpToZero(kIdentityEnd, kTextEnd);
  answer.vendorBytes = bytes.charsAt<8>(kTextStart);
  answer.productBytes = bytes.charsAt<16>(kProductStart);
  answer.productTail = bytes.charsAt<4>(kProductTail);
  answer.revision = bytes.charsAt<4>(kRevision);
  package::IdTriple triple{};
  // The triple is set only when every one of its bytes arrived.
  if (bytes.size() >= kInquiryTriple + triple.size()) {
    for (std::size_t i = 0; i < triple.size(); ++i) triple[i] = bytes[kInquiryTriple + i];
    answer.triple = triple;
  }
  // A size above 90 means byte 90 itself came back.
  if (bytes.size() > kFamilyChar) answer.familyChar = static_cast<char>(bytes[kFamilyChar]);
  return answer;
}

package::IdTriple InfoBlock::triple() const {
  package::IdTriple triple{};
  // bytes always holds kInfoBlockLength bytes, so the triple is read from the block's own fixed
  // array.
  std::copy_n(bytes.begin() + kBlockTriple, triple.size(), triple.begin());
  return triple;
}

void InfoBlock::setTriple(const package::IdTriple& triple) {
  // Writes at the same offset triple() reads, so triple() after setTriple returns the triple that
  // was set.
  std::copy(triple.begin(), triple.end(), bytes.begin() + kBlockTriple);
}

}  // namespace romlift
