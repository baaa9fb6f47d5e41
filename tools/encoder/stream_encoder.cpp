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
constexpr std::size_t kSegmentSize = 16'384;
// Parse, count, price again: later rounds rarely gain more than a fraction of a percent.
constexpr int kParseRounds = 3;

struct Block {
  std::vector<Token> tokens;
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
    candidate.bits = blockBits(candidate.tokens);
    SymbolCounts counts;
    counts.add(candidate.tokens);
    const bool better = best.tokens.empty() || candidate.bits < best.bits;
    if (better) best = std::move(candidate);
    if (!better) break;
    prices = Prices::from(counts);
  }
  return best;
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
      Block joined;
      joined.tokens = blocks.back().tokens;
      joined.tokens.insert(joined.tokens.end(), segment.tokens.begin(), segment.tokens.end());
      joined.bits = blockBits(joined.tokens);
      if (joined.bits < blocks.back().bits + segment.bits) {
        blocks.back() = std::move(joined);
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
