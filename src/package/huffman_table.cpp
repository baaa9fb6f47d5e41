#include "package/huffman_table.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>

namespace romlift::package {
namespace {

// The code tree is walked depth first, left half before right; a leaf at depth len takes the
// next symbol of that length, so codes come out in canonical order. Because the walk covers the
// code space in order, `next` always stands at the start of the current prefix: faults (1), (4)
// and (5) guard the table's bounds and do not arise from any set of lengths. An over-full set
// leaves its surplus codes out; an incomplete one runs into (2) and may run out of nodes (3).
class TableBuilder {
 public:
  TableBuilder(std::uint16_t n, std::span<const std::uint8_t> lengths, unsigned tableBits,
               std::span<std::uint16_t> table, std::span<std::uint16_t> leftChild,
               std::span<std::uint16_t> rightChild, DecoderReport& report)
      : n_(n),
        lengths_(lengths),
        table_(table),
        leftChild_(leftChild),
        rightChild_(rightChild),
        report_(report),
        maxDepth_(tableBits + 1),
        span_(std::size_t{1} << (tableBits - 1)),
        size_(std::size_t{1} << tableBits),
        avail_(n) {}

  TableResult run() {
    nodeStep();
    nodeStep();
    if (next_ != size_) report(kTableNotFilled, 5);
    return {avail_, conditions_};
  }

 private:
  std::uint16_t nodeStep() {
    if (len_ == depth_) {
      for (std::size_t s = last_ + 1; s < n_; ++s) {
        if (lengths_[s] != len_) continue;
        last_ = s;
        const std::size_t end = next_ + span_;
        std::fill(table_.begin() + static_cast<std::ptrdiff_t>(std::min(next_, size_)),
                  table_.begin() + static_cast<std::ptrdiff_t>(std::min(end, size_)),
                  static_cast<std::uint16_t>(s));
        next_ = end;
        if (next_ > size_) report(kTableOverrun, 1);
        return static_cast<std::uint16_t>(s);
      }
      last_ = kNone;
      ++len_;
      span_ >>= 1;
    }
    ++depth_;
    std::uint16_t i = 0;
    if (depth_ < maxDepth_) {
      nodeStep();
      nodeStep();
    } else if (depth_ > kMaxCodeLength) {
      report(kCodeTooLong, 2);
    } else {
      if (avail_ >= 2 * n_ - 1) {
        // No node number left: this place decodes as symbol 0 and its subtree is not walked.
        report(kOutOfNodes, 3);
      } else {
        i = avail_++;
        leftChild_[i] = nodeStep();
        rightChild_[i] = nodeStep();
      }
      if (next_ >= size_) {
        report(kTableFullAtNode, 4);
      } else if (depth_ == maxDepth_) {
        table_[next_] = i;
        ++next_;
      }
    }
    --depth_;
    return i;
  }

  void report(TableCondition condition, int number) {
    conditions_ = static_cast<std::uint8_t>(conditions_ | condition);
    std::string text = "\nBad table (";
    text += std::to_string(number);
    text += ")\n";
    report_.problem(text);
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  const std::uint16_t n_;
  const std::span<const std::uint8_t> lengths_;
  const std::span<std::uint16_t> table_;
  const std::span<std::uint16_t> leftChild_;
  const std::span<std::uint16_t> rightChild_;
  DecoderReport& report_;
  const unsigned maxDepth_;
  std::size_t span_;
  const std::size_t size_;
  std::uint16_t avail_;
  std::size_t last_ = kNone;
  unsigned len_ = 1;
  unsigned depth_ = 1;
  std::size_t next_ = 0;
  std::uint8_t conditions_ = 0;
};

}  // namespace

TableResult buildTable(std::uint16_t n, std::span<const std::uint8_t> lengths, unsigned tableBits,
                       std::span<std::uint16_t> table, std::span<std::uint16_t> leftChild,
                       std::span<std::uint16_t> rightChild, DecoderReport& report) {
  assert(n >= 1 && n <= lengths.size());
  assert(table.size() == std::size_t{1} << tableBits);
  assert(leftChild.size() >= 2 * std::size_t{n} - 1 && rightChild.size() >= 2 * std::size_t{n} - 1);
  const auto complete = buildCompleteCode(
      n, lengths, tableBits, table, leftChild, rightChild,
      [](std::uint16_t symbol, unsigned) { return symbol; },
      [](std::uint16_t node) { return node; },
      [n](std::uint16_t entry) { return entry >= n ? entry : std::uint16_t{0}; });
  if (complete) return TableResult{*complete, 0};
  return TableBuilder(n, lengths, tableBits, table, leftChild, rightChild, report).run();
}

}  // namespace romlift::package
