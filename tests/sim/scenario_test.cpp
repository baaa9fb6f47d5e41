// Reading scenarios: defaults, every key, and the errors that keep a mistyped scenario from
// running quietly with other drives than the test meant.
#include <gtest/gtest.h>

#include <string>

#include "sim/scenario.h"

namespace romlift::sim {
namespace {

// An empty device object must parse and take every default, including values other tests rely on,
// such as device type 5 and programMs 1000.
TEST(Scenario, EmptyDeviceTakesTheDefaults) {
  std::string error;
  auto scenario = parseScenario(R"({"adapters": [{ "devices": [{}] }]})", error);
  ASSERT_TRUE(scenario) << error;
  EXPECT_FALSE(scenario->virtualTime);
  EXPECT_TRUE(scenario->trace.empty());
  EXPECT_EQ(scenario->supportStatus, 1);
  const AdapterSpec& adapter = scenario->adapters.at(0);
  EXPECT_TRUE(adapter.answersInquiry);
  EXPECT_EQ(adapter.maxTargets, 8);
  const DeviceSpec& device = adapter.devices.at(0);
  EXPECT_EQ(device.target, 0);
  EXPECT_EQ(device.lun, 0);
  EXPECT_EQ(device.type, 5);
  EXPECT_FALSE(device.inquiry36);
  EXPECT_FALSE(device.vendorTriple);
  EXPECT_EQ(device.block7Triple, Triple{});
  EXPECT_FALSE(device.vendorQuery);
  EXPECT_FALSE(device.vendorProbe);
  EXPECT_EQ(device.programMs, 1000u);
  EXPECT_EQ(device.unitAttentions, 0u);
  EXPECT_FALSE(device.revisionAfterFlash);
}

// Each key gets a non-default value, so a key that is ignored or read into the wrong field shows
// up. The hex values mix letter cases.
TEST(Scenario, ReadsEveryKey) {
  std::string error;
  auto scenario = parseScenario(R"({
    "virtualTime": true, "trace": "t.jsonl", "flashDump": "dump", "supportStatus": 2,
    "adapters": [{ "answersInquiry": false, "maxTargets": 0, "devices": [{
      "target": 3, "lun": 1, "type": 0, "vendor": "V", "product": "P", "revision": "R",
      "inquiryTail": "tail", "familyChar": "2", "inquiry36": "0102030405a6",
      "vendorTriple": "12ed34cb56A9", "block7Triple": "AABBCCDDEEFF",
      "vendorQuery": true, "vendorProbe": true, "commandMs": 4, "timeoutOverrunMs": 7, "programMs": 20000,
      "unitAttentions": 2, "notReadyAfterFlash": true, "revisionAfterFlash": "1.02",
      "inquiryFailsAfterFlash": 3,
      "faults": [{ "cdb": "F30F82", "nth": 3, "count": -1, "senseKey": 3, "ms": 50 }] }] }]
  })",
                                error);
  ASSERT_TRUE(scenario) << error;
  EXPECT_TRUE(scenario->virtualTime);
  EXPECT_EQ(scenario->trace, "t.jsonl");
  EXPECT_EQ(scenario->flashDump, "dump");
  EXPECT_EQ(scenario->supportStatus, 2);
  const AdapterSpec& adapter = scenario->adapters.at(0);
  EXPECT_FALSE(adapter.answersInquiry);
  EXPECT_EQ(adapter.maxTargets, 0);
  const DeviceSpec& d = adapter.devices.at(0);
  EXPECT_EQ(d.target, 3);
  EXPECT_EQ(d.lun, 1);
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.vendor, "V");
  EXPECT_EQ(d.inquiryTail, "tail");
  EXPECT_EQ(d.familyChar, '2');
  // inquiry36 is lowercase in the text, so this checks case-insensitive hex as well as the field.
  EXPECT_EQ(d.inquiry36, (Triple{0x01, 0x02, 0x03, 0x04, 0x05, 0xA6}));
  EXPECT_EQ(d.vendorTriple, (Triple{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}));
  EXPECT_EQ(d.block7Triple, (Triple{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
  EXPECT_TRUE(d.vendorQuery && d.vendorProbe && d.notReadyAfterFlash);
  EXPECT_EQ(d.commandMs, 4u);
  EXPECT_EQ(d.timeoutOverrunMs, 7u);
  EXPECT_EQ(d.programMs, 20000u);
  EXPECT_EQ(d.unitAttentions, 2u);
  EXPECT_EQ(d.revisionAfterFlash, "1.02");
  EXPECT_EQ(d.inquiryFailsAfterFlash, 3u);
  ASSERT_EQ(d.faults.size(), 1u);
  // The fault's cdb hex becomes a byte prefix, here three bytes.
  EXPECT_EQ(d.faults[0].cdbPrefix, (std::vector<std::uint8_t>{0xF3, 0x0F, 0x82}));
  EXPECT_EQ(d.faults[0].nth, 3u);
  // -1, the lowest value the range allows, is accepted and kept as given.
  EXPECT_EQ(d.faults[0].count, -1);
  EXPECT_EQ(d.faults[0].senseKey, 3);
  EXPECT_EQ(d.faults[0].ms, 50u);
}

// A row gives a scenario that must be rejected and the exact error text expected.
struct BadScenario {
  const char* name;
  const char* json;
  const char* error;
};

void PrintTo(const BadScenario& c, std::ostream* os) {
  *os << c.name;
}

class ScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

// The error is compared whole, so each message's path, such as
// adapters[0].devices[0].faults[0].count, is part of what must stay stable.
TEST_P(ScenarioErrors, SaysWhatIsWrong) {
  std::string error;
  EXPECT_FALSE(parseScenario(GetParam().json, error));
  EXPECT_EQ(error, GetParam().error);
}

// Unknown keys, including a miscased top key and a misspelt device key, must fail rather than
// leave a default in place. Counts one past 32 bits and of all 64 bits set are both refused, and
// nth rejects 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioErrors,
    ::testing::Values(
        BadScenario{"NotJson", "{", "scenario is not valid JSON"},
        BadScenario{"UnknownTopKey", R"({"virtualtime": true})",
                    "scenario: unknown key \"virtualtime\""},
        BadScenario{"UnknownDeviceKey", R"({"adapters": [{"devices": [{"targte": 1}]}]})",
                    "adapters[0].devices[0]: unknown key \"targte\""},
        BadScenario{"WrongKind", R"({"virtualTime": 1})",
                    "scenario.virtualTime must be true or false"},
        BadScenario{"TargetTooLarge", R"({"adapters": [{"devices": [{"target": 256}]}]})",
                    "adapters[0].devices[0].target must lie between 0 and 255"},
        BadScenario{"OddHex", R"({"adapters": [{"devices": [{"inquiry36": "123"}]}]})",
                    "adapters[0].devices[0].inquiry36 must be hex bytes without separators"},
        BadScenario{"ShortTriple", R"({"adapters": [{"devices": [{"block7Triple": "1234"}]}]})",
                    "adapters[0].devices[0].block7Triple must hold 6 bytes (12 hex digits)"},
        BadScenario{"LongFamilyChar", R"({"adapters": [{"devices": [{"familyChar": "12"}]}]})",
                    "adapters[0].devices[0].familyChar must be one character"},
        BadScenario{"FaultWithoutCdb", R"({"adapters": [{"devices": [{"faults": [{"nth": 1}]}]}]})",
                    "adapters[0].devices[0].faults[0].cdb is required"},
        BadScenario{"FaultNthZero",
                    R"({"adapters": [{"devices": [{"faults": [{"cdb": "00", "nth": 0}]}]}]})",
                    "adapters[0].devices[0].faults[0].nth must lie between 1 and 4294967295"},
        BadScenario{
            "FaultCountPastTheRange",
            R"({"adapters": [{"devices": [{"faults": [{"cdb": "00", "count": 4294967296}]}]}]})",
            "adapters[0].devices[0].faults[0].count must lie between -1 and 4294967295"},
        BadScenario{
            "FaultCountOfAllBits",
            R"({"adapters": [{"devices": [{"faults": [{"cdb": "00", "count": 18446744073709551615}]}]}]})",
            "adapters[0].devices[0].faults[0].count must lie between -1 and 4294967295"},
        BadScenario{"AdaptersNotAList", R"({"adapters": {}})", "scenario.adapters must be a list"}),
    [](const auto& param) { return std::string(param.param.name); });

// The built-in scenario runs in real time with a single device. commandMs is only bounded above,
// at 5.
TEST(Scenario, BuiltInIsTheShippedDriveModel) {
  std::string error;
  auto scenario = parseScenario(builtinScenarioText(), error);
  ASSERT_TRUE(scenario) << error;
  EXPECT_FALSE(scenario->virtualTime);
  ASSERT_EQ(scenario->adapters.size(), 1u);
  ASSERT_EQ(scenario->adapters[0].devices.size(), 1u);
  const DeviceSpec& d = scenario->adapters[0].devices[0];
  EXPECT_EQ(d.target, 0);
  EXPECT_EQ(d.vendor, "KTV");
  EXPECT_EQ(d.product, "DVDRW JJX-573");
  EXPECT_EQ(d.revision, "1.01");
  EXPECT_EQ(d.revisionAfterFlash, "1.02");
  EXPECT_EQ(d.block7Triple, (Triple{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}));
  EXPECT_TRUE(d.vendorQuery && d.vendorProbe);
  EXPECT_EQ(d.unitAttentions, 2u);
  EXPECT_LE(d.commandMs, 5u);
}

// parseHex accepts either case, gives an empty vector for empty text, and refuses spaces and a 0x
// prefix.
TEST(Scenario, HexIsCaseInsensitiveAndStrict) {
  EXPECT_EQ(parseHex("aBcD"), (std::vector<std::uint8_t>{0xAB, 0xCD}));
  EXPECT_EQ(parseHex(""), std::vector<std::uint8_t>{});
  EXPECT_FALSE(parseHex("12 34"));
  EXPECT_FALSE(parseHex("0x12"));
  const std::uint8_t bytes[] = {0x00, 0x9F, 0xFF};
  // toHex writes uppercase with two digits per byte, keeping the leading zero of 0x00.
  EXPECT_EQ(toHex(bytes, 3), "009FFF");
}

}  // namespace
}  // namespace romlift::sim
