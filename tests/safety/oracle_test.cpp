// The oracle catches what it is there for: runs written by hand, each with one fault a careless
// updater would make, and one sound run that breaks nothing.
#include <gtest/gtest.h>

#include <functional>

#include "oracle.h"
#include "package/layout.h"

namespace romlift::safety {
namespace {

using sim::CommandRecord;

// Builds a successful 96-byte INQUIRY answer from a CD/DVD drive of type 5, with additional length
// 91 and family character '1' at byte 90. `delivered` truncates it; 20 gives an answer the oracle
// holds incomplete.
CommandRecord inquiry(std::string revision, std::string vendor = "KTV",
                      std::size_t delivered = 96) {
  std::vector<std::uint8_t> in(96, ' ');
  in[0] = 0x05;
  in[4] = 91;
  const auto put = [&in](std::size_t at, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i) {
      in[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    }
  };
  put(8, 8, vendor);
  put(16, 16, "DVDRW JJX-573");
  put(32, 4, revision);
  in[90] = '1';
  in.resize(delivered);
  CommandRecord c;
  // The allocation length of 0x60 equals the 96 bytes the answer holds.
  c.cdb = {0x12, 0, 0, 0, 0x60, 0xC0, 0, 0, 0, 0, 0, 0};
  c.direction = sim::DataDirection::in;
  c.length = 96;
  c.ok = true;
  c.dataIn = in;
  return c;
}

// Family D's blocks, as a sound update sends them: the upper region, then the main one.
std::vector<CommandRecord> familyDBlocks(const BuiltPackage& package) {
  std::vector<CommandRecord> blocks;
  // Each block carries 0x2000 bytes of package.bytes from `source`, with its offset in cdb bytes 3
  // to 5 and its control byte in byte 9, where the oracle reads them.
  const auto block = [&](std::uint8_t control, std::uint32_t offset, std::uint32_t source) {
    CommandRecord c;
    c.cdb = {0x3B,
             0x05,
             0x00,
             static_cast<std::uint8_t>(offset >> 16),
             static_cast<std::uint8_t>(offset >> 8),
             static_cast<std::uint8_t>(offset),
             0,
             0x20,
             0,
             control,
             0,
             0};
    c.direction = sim::DataDirection::out;
    c.ok = true;
    c.dataOut.assign(package.bytes.begin() + source, package.bytes.begin() + source + 0x2000);
    blocks.push_back(c);
  };
  // First 64 upper blocks with control 0x00, read from 0x170000 on. Then 184 main blocks with
  // control 0x40, each read from its own offset. That makes 248, the oracle's count for family D.
  for (std::uint32_t i = 0; i < 0x80000; i += 0x2000) block(0x00, i, 0x170000 + i);
  for (std::uint32_t i = 0; i < 0x170000; i += 0x2000) block(0x40, i, i);
  return blocks;
}

struct HandRun {
  BuiltPackage package = buildPackage(PackageChoice{});
  std::vector<CommandRecord> record;
  nlohmann::json report;
  int exitCode = 3010;
  std::optional<std::uint64_t> stopOrder;

  HandRun() {
    record.push_back(inquiry("1.01"));
    for (CommandRecord& c : familyDBlocks(package)) record.push_back(std::move(c));
    record.push_back(inquiry("1.02"));
    // Orders are numbered from 1, so the first block has order 2. A stop order of 1 therefore puts
    // every block after the stop request.
    for (std::size_t i = 0; i < record.size(); ++i) record[i].order = i + 1;
    // The report agrees with the run: exit 3010, finished, and the one drive reported updated at
    // the address the run uses.
    report = {{"exitCode", 3010},
              {"finished", true},
              {"drivesPassedOver", 0},
              {"drives",
               {{{"address", {{"hostAdapter", 0}, {"target", 0}}},
                 {"decision", "older"},
                 {"outcome", "updated"}}}}};
  }

  std::vector<int> rulesBroken() const {
    RunLeft left;
    left.package = &package;
    left.drives.push_back({0, 0, &record});
    left.report = report;
    left.exitCode = exitCode;
    left.stopOrder = stopOrder;
    std::vector<int> rules;
    for (const Violation& v : violations(left)) rules.push_back(v.rule);
    return rules;
  }
};

struct FaultCase {
  const char* name;
  std::function<void(HandRun&)> fault;
  int rule;
};

TEST(Oracle, FindsEachFaultOfAHandWrittenRun) {
  // The unchanged run must break no rule, or the fault cases below would prove nothing.
  EXPECT_EQ(HandRun().rulesBroken(), std::vector<int>{}) << "a sound run";
  const std::vector<FaultCase> cases = {
      {"an answer that came back short before the first block",
       [](HandRun& r) { r.record[0] = inquiry("1.01", "KTV", 20); }, 1},
      {"another maker's drive", [](HandRun& r) { r.record[0] = inquiry("1.01", "OTHERCO"); }, 1},
      {"a drive on a newer version", [](HandRun& r) { r.record[0] = inquiry("3.00"); }, 1},
      {"a stop request before the first block", [](HandRun& r) { r.stopOrder = 1; }, 1},
      {"a block sent twice", [](HandRun& r) { r.record.insert(r.record.begin() + 2, r.record[1]); },
       2},
      {"a block with other bytes", [](HandRun& r) { r.record[5].dataOut[7] ^= 0xFF; }, 2},
      {"updated on the old revision", [](HandRun& r) { r.record.back() = inquiry("1.01"); }, 3},
      {"updated on a short answer",
       [](HandRun& r) { r.record.back() = inquiry("1.02", "KTV", 20); }, 3},
      {"0 after firmware went out",
       [](HandRun& r) {
         // The report's exit code changes along with the run's, so the report still matches and
         // the finding is expected under rule 4.
         r.exitCode = 0;
         r.report["exitCode"] = 0;
       },
       4},
      {"the report's code is another", [](HandRun& r) { r.report["exitCode"] = 5; }, 5},
  };
  for (const FaultCase& c : cases) {
    HandRun run;
    c.fault(run);
    // Each case only has to include its own rule; other rules broken by the same fault are
    // allowed.
    const std::vector<int> rules = run.rulesBroken();
    EXPECT_NE(std::find(rules.begin(), rules.end(), c.rule), rules.end()) << c.name;
  }
}

TEST(Oracle, ZeroWithADriveLeftWantingOrUnjudgedBreaksRuleFour) {
  for (const char* decision : {"older", "notJudged", "bootMode", "queued"}) {
    HandRun run;
    // With the record cleared, no drive received firmware. Exit 0 with one of these decisions is
    // then expected to break rule 4 and nothing else.
    run.record.clear();
    run.exitCode = 0;
    run.report["exitCode"] = 0;
    run.report["drives"][0]["decision"] = decision;
    run.report["drives"][0]["outcome"] = "refused";
    EXPECT_EQ(run.rulesBroken(), std::vector<int>{4}) << decision;
  }
}

}  // namespace
}  // namespace romlift::safety
