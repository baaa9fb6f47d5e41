#include "encoder/stream_encoder.h"

#include <algorithm>
#include <cstddef>

#include "encoder/bit_writer.h"
#include "encoder/block_writer.h"
#include "encoder/match_finder.h"
#include "encoder/optimal_parse.h"
#include "encoder/prices.h"
#include "encoder/stream_format.h"

namespace romlift::encoder {
namespace {

// The input is parsed in stretches of this many bytes, each under prices taken from its own
// codes; neighbouring stretches share a block when one set of codes serves both better.
constexpr std::size_t kSegmentSize = 2'048;
// Parse, count, price again: later rounds rarely gain more than a fraction of a percent.
constexpr int kParseRounds = 3;

struct Block {
  std::vector<Token> tokens;
  SymbolCounts counts;
  std::size_t bits = 0;
};

// The cheapest parse of one stretch, starting from `prices` and refining them; on return
// `prices` are those of the parse chosen.
Block parseSegment(std::span<const std::uint8_t> input, const SegmentMatches& matches,
                   Prices& prices) {
  Block best;
  for (int round = 0; round < kParseRounds; ++round) {
    Block candidate;
    optimalParse(input, matches, prices, candidate.tokens);
    candidate.counts.add(candidate.tokens);
    candidate.bits = blockBits(candidate.counts, candidate.tokens.size());
    if (round > 0 && candidate.bits >= best.bits) break;
    best = std::move(candidate);
    prices = Prices::from(best.counts);
  }
  return best;
}

SymbolCounts operator+(const SymbolCounts& a, const SymbolCounts& b) {
  SymbolCounts sum;
  for (std::size_t s = 0; s < kCharSymbols; ++s) sum.symbol[s] = a.symbol[s] + b.symbol[s];
  for (std::size_t s = 0; s < kPositionSymbols; ++s) {
    sum.position[s] = a.position[s] + b.position[s];
  }
  return sum;
}

}  // namespace

std::vector<std::uint8_t> encodeStream(std::span<const std::uint8_t> input) {
  MatchFinder finder(input);
  SegmentMatches matches;
  Prices prices = Prices::initial();
  std::vector<Block> blocks;
  for (std::size_t start = 0; start < input.size(); start += kSegmentSize) {
    matches.gather(finder, start, std::min(input.size(), start + kSegmentSize));
    Block segment = parseSegment(input, matches, prices);
    if (!blocks.empty() && blocks.back().tokens.size() + segment.tokens.size() <= kMaxBlockCodes) {
      Block& last = blocks.back();
      const SymbolCounts joined = last.counts + segment.counts;
      const std::size_t joinedBits = blockBits(joined, last.tokens.size() + segment.tokens.size());
      if (joinedBits < last.bits + segment.bits) {
        last.tokens.insert(last.tokens.end(), segment.tokens.begin(), segment.tokens.end());
        last.counts = joined;
        last.bits = joinedBits;
        continue;
      }
    }
    blocks.push_back(std::move(segment));
  }

  BitWriter out;
  for (const Block& block : blocks) writeBlock(block.tokens, out);
  return out.finish();
}

}  // namespace romlift::encoder
