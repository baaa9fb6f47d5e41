// The long safety campaign: runs the explorer's cases from a first seed on for a number of
// seconds (or seeds), shrinks each case that breaks a rule and writes it to a folder, and ends
// with one line of figures. scripts/explore.sh starts one per core on disjoint seeds.
//
//   romlift_explore --first-seed N --seeds COUNT --seconds S --stride K --out DIR [--verbose]
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "explorer.h"

int main(int argc, char** argv) {
  std::uint64_t first = 1;
  std::uint64_t seeds = 1000;
  std::uint64_t stride = 1;
  double seconds = 0;
  std::string out = "explore-findings";
  bool verbose = false;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--verbose") {
      verbose = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "romlift_explore: " << name << " needs a value\n";
      return 2;
    }
    const char* value = argv[i + 1];
    if (name == "--first-seed") {
      first = std::strtoull(value, nullptr, 10);
    } else if (name == "--seeds") {
      seeds = std::strtoull(value, nullptr, 10);
    } else if (name == "--stride") {
      stride = std::max<std::uint64_t>(1, std::strtoull(value, nullptr, 10));
    } else if (name == "--seconds") {
      seconds = std::strtod(value, nullptr);
    } else if (name == "--out") {
      out = value;
    } else {
      std::cerr << "romlift_explore: unknown option " << name << "\n";
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::uint64_t runs = 0;
  std::uint64_t findings = 0;
  std::uint64_t seed = first;
  for (; runs < seeds || seconds > 0; seed += stride) {
    if (seconds > 0 && elapsed() >= seconds) break;
    const romlift::safety::Case c = romlift::safety::generateCase(seed);
    const romlift::safety::CaseResult result = romlift::safety::runCase(c);
    ++runs;
    if (verbose) {
      std::cout << "seed " << seed << " exit " << result.exitCode << " firmware";
      for (const std::size_t n : result.firmwareCommands) std::cout << ' ' << n;
      std::cout << (result.violations.empty() ? "" : " BROKEN") << "\n";
    }
    if (result.violations.empty()) continue;
    ++findings;
    const romlift::safety::Case small = romlift::safety::shrink(c);
    const auto found = romlift::safety::runCase(small).violations;
    const auto file = romlift::safety::saveCase(small, found, out);
    std::cerr << "seed " << seed << ": " << romlift::safety::describe(found) << "  -> "
              << file.string() << "\n";
  }
  const double took = elapsed();
  std::cout << "runs " << runs << " seeds " << first << ".." << (seed - stride) << " stride "
            << stride << " findings " << findings << " seconds " << took << " runs/s "
            << (took > 0 ? static_cast<double>(runs) / took : 0) << "\n";
  return findings == 0 ? 0 : 1;
}
