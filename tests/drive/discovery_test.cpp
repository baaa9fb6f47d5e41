// Discovery on simulated adapters: where the layer is loaded from, which adapters and targets
// are asked, and which devices are recorded in which order.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "drive/discovery.h"
#include "sim_rig.h"

namespace romlift {
namespace {

using sim::AspiPlace;
using test::SimRig;
using Address = std::pair<int, int>;  // adapter, target

// Each row describes one scenario and what discovery should leave. `drives` lists the recorded
// (adapter, target) pairs in table order. `maxTargets` is the value expected in
// `rig.aspi.maxTargets`. `haInquiries` counts the adapter inquiries in the trace.
struct DiscoveryCase {
  const char* name;
  const char* adapters;  // the scenario's "adapters" list
  // Goes into the scenario as "supportStatus". The cases use 1 throughout except LayerNotReady,
  // whose 2 must stop discovery before any adapter is asked.
  int supportStatus;
  std::vector<Address> drives;
  int maxTargets;
  int haInquiries;
  std::vector<Address> asked;  // every dev_type request, in order
};

// Lets gtest print a parameter by its case name rather than as raw bytes.
void PrintTo(const DiscoveryCase& c, std::ostream* os) {
  *os << c.name;
}

// Lists every address in adapter-then-target order, the order discovery is expected to ask them.
// For example, targets(2, 4) gives (0,0) to (0,3), then (1,0) to (1,3): eight pairs.
std::vector<Address> targets(int adapters, int count) {
  std::vector<Address> out;
  for (int ha = 0; ha < adapters; ++ha) {
    for (int t = 0; t < count; ++t) out.emplace_back(ha, t);
  }
  return out;
}

class DiscoveryTest : public ::testing::TestWithParam<DiscoveryCase> {};

TEST_P(DiscoveryTest, RecordsTheCdDevicesItFinds) {
  const DiscoveryCase& c = GetParam();
  // With supportStatus 1 and adapters "[]", the text becomes {"virtualTime": true,
  // "supportStatus": 1, "adapters": []}.
  SimRig rig(R"({"virtualTime": true, "supportStatus": )" + std::to_string(c.supportStatus) +
             R"(, "adapters": )" + c.adapters + "}");
  rig.discover();

  std::vector<Address> found;
  // Only the first driveCount entries count as recorded; the rest of the table is not read.
  for (int i = 0; i < rig.drives.driveCount; ++i) {
    found.emplace_back(rig.drives.drives[static_cast<std::size_t>(i)].hostAdapter,
                       rig.drives.drives[static_cast<std::size_t>(i)].target);
  }
  EXPECT_EQ(found, c.drives);
  EXPECT_EQ(rig.aspi.maxTargets, c.maxTargets);

  int haInquiries = 0;
  std::vector<Address> asked;
  for (const auto& line : rig.trace()) {
    if (line["req"] == "ha_inquiry") ++haInquiries;
    if (line["req"] == "dev_type") {
      // Every device-type request must name LUN 0. That is why a device at LUN 1 in
      // LunOneIsNotAsked is never found.
      EXPECT_EQ(line["lun"], 0);
      asked.emplace_back(line["ha"].get<int>(), line["target"].get<int>());
    }
    // Discovery itself may only make layer requests, so any exec line fails the case.
    EXPECT_NE(line["req"], "exec") << "discovery sends no SCSI command";
  }
  EXPECT_EQ(haInquiries, c.haInquiries);
  EXPECT_EQ(asked, c.asked);
}

// In LastAdapterSetsTheTargetCount, adapter 0 reports 16 targets and adapter 1 reports 8. The last
// answer, 8, limits both, so target 9 is never asked and only (0,2) and (1,1) are recorded. In
// SilentAdapterStillScanned, the second adapter's 16 is never heard, so it is scanned up to the
// first adapter's 4.
const DiscoveryCase kCases[] = {
    {"OneDrive", R"([{ "devices": [{ "target": 0 }] }])", 1, {{0, 0}}, 8, 1, targets(1, 8)},
    {"NoAdapter", "[]", 1, {}, 0, 0, {}},
    {"LayerNotReady", R"([{ "devices": [{ "target": 0 }] }])", 2, {}, 0, 0, {}},
    {"NoAdapterAnswers",
     R"([{ "answersInquiry": false, "devices": [{ "target": 0 }] },
         { "answersInquiry": false }])",
     1,
     {},
     0,
     2,
     {}},
    {"ZeroTargetsMeansEight",
     R"([{ "maxTargets": 0, "devices": [{ "target": 7 }] }])",
     1,
     {{0, 7}},
     8,
     1,
     targets(1, 8)},
    // One target count for all adapters: the last adapter that answers sets it.
    {"LastAdapterSetsTheTargetCount",
     R"([{ "maxTargets": 16, "devices": [{ "target": 9 }, { "target": 2 }] },
         { "maxTargets": 8, "devices": [{ "target": 1 }] }])",
     1,
     {{0, 2}, {1, 1}},
     8,
     2,
     targets(2, 8)},
    {"SilentAdapterStillScanned",
     R"([{ "maxTargets": 4, "devices": [{ "target": 3 }] },
         { "answersInquiry": false, "maxTargets": 16, "devices": [{ "target": 2 }] }])",
     1,
     {{0, 3}, {1, 2}},
     4,
     2,
     targets(2, 4)},
    {"LunOneIsNotAsked",
     R"([{ "devices": [{ "target": 2, "lun": 1 }, { "target": 4, "lun": 0 }] }])",
     1,
     {{0, 4}},
     8,
     1,
     targets(1, 8)},
    {"OtherDeviceTypesPassedOver",
     R"([{ "devices": [{ "target": 0, "type": 0 }, { "target": 1, "type": 1 },
                       { "target": 5 }] }])",
     1,
     {{0, 5}},
     8,
     1,
     targets(1, 8)},
    {"OrderIsAdapterThenTarget",
     R"([{ "devices": [{ "target": 3 }] }, { "devices": [{ "target": 0 }] }])",
     1,
     {{0, 3}, {1, 0}},
     8,
     2,
     targets(2, 8)},
    {"OrderIgnoresScenarioOrder",
     R"([{ "devices": [{ "target": 6 }, { "target": 1 }] }])",
     1,
     {{0, 1}, {0, 6}},
     8,
     1,
     targets(1, 8)},
};

// Test names come from the case names, so each name must be unique and made of letters only.
INSTANTIATE_TEST_SUITE_P(Scenarios, DiscoveryTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// With one drive chosen, the others discovery finds go to their own list, not to the table, so
// that no command reaches them.
TEST(Discovery, KeepsOnlyTheChosenDriveInTheTable) {
  // Two CD devices sit on adapter 0, at targets 0 and 3. Adapter 1 has one at target 1 and a
  // type-0 device at target 2.
  SimRig rig(R"({"virtualTime": true, "adapters": [
    { "devices": [{ "target": 0 }, { "target": 3 }] },
    { "devices": [{ "target": 1 }, { "target": 2, "type": 0 }] }]})");
  // The choice must be in place before discover() runs, since discovery sorts drives as it finds
  // them. This one is adapter 1, target 1.
  rig.drives.chosen = DriveInfo{1, 1};
  rig.discover();
  ASSERT_EQ(rig.drives.driveCount, 1);
  EXPECT_EQ(rig.drives.drives[0].hostAdapter, 1);
  EXPECT_EQ(rig.drives.drives[0].target, 1);
  // The type-0 device at (1,2) is in neither list. Only CD devices are split between the table and
  // notChosen.
  std::vector<std::pair<int, int>> notChosen;
  for (const DriveInfo& drive : rig.drives.notChosen) {
    notChosen.emplace_back(drive.hostAdapter, drive.target);
  }
  EXPECT_EQ(notChosen, (std::vector<std::pair<int, int>>{{0, 0}, {0, 3}}));
}

// Five adapters of seven drives: the table holds the first 32, in order, and counts the other
// three, so that no run takes the machine for one it has judged whole.
TEST(Discovery, CountsTheDrivesBeyondTheTable) {
  // Builds five adapters of seven targets each, every target holding a CD device: 35 drives in
  // all.
  std::string adapters = "[";
  for (int ha = 0; ha < 5; ++ha) {
    adapters += ha == 0 ? "" : ",";
    adapters += R"({ "maxTargets": 7, "devices": [)";
    for (int t = 0; t < 7; ++t)
      adapters += (t == 0 ? "" : ",") + std::string(R"({"target": )") + std::to_string(t) + "}";
    adapters += "] }";
  }
  SimRig rig(R"({"virtualTime": true, "adapters": )" + adapters + "]}");
  rig.discover();
  // Entry 31 is adapter 4, target 3, since 4 × 7 + 3 = 31. That leaves (4,4), (4,5) and (4,6) as
  // the three passed over.
  ASSERT_EQ(rig.drives.driveCount, kDriveTableSize);
  EXPECT_EQ(rig.drives.passedOver, 3u);
  EXPECT_EQ(rig.drives.drives[31].hostAdapter, 4);
  EXPECT_EQ(rig.drives.drives[31].target, 3);
  int asked = 0;
  for (const auto& line : rig.trace()) asked += line["req"] == "dev_type" ? 1 : 0;
  EXPECT_EQ(asked, 35) << "the scan still asks every address once";
}

// `place` is where the simulated machine puts the layer. `path` is the one file discovery should
// ask for. `found` is whether that request reaches the layer.
struct LibraryCase {
  const char* name;
  OsVersion version;
  AspiPlace place;
  const char* path;
  bool found;
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name;
}

class DiscoveryLibraryTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(DiscoveryLibraryTest, LoadsTheLayerFromThePlaceOfTheWindowsVersion) {
  const LibraryCase& c = GetParam();
  sim::SimMachineOptions options;
  options.osVersion = c.version;
  options.aspiPlace = c.place;
  // Fixed so that kSystemPath is exactly this folder plus the layer's file name.
  options.systemDirectory = "C:\\WINNT\\system32";
  SimRig rig(R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 0 }] }]})", options);
  rig.discover();
  // Exactly one load request, even when it fails: discovery never tries the other folder.
  EXPECT_EQ(rig.system.libraryRequests, std::vector<std::string>{c.path});
  EXPECT_EQ(rig.drives.driveCount, c.found ? 1 : 0);
  // The library handle is set exactly when the layer was loaded.
  EXPECT_EQ(rig.aspi.aspiLibrary != nullptr, c.found);
  if (!c.found) {
    EXPECT_TRUE(rig.trace().empty()) << "no ASPI call without the layer";
  }
}

// Each OsVersion row is passed to the simulated machine as is. The cases below tie each constant
// to the folder the layer is looked for in.
constexpr OsVersion kWin95{4, 0, 1};
constexpr OsVersion kNt4{4, 0, 2};
constexpr OsVersion kWin98{4, 10, 1};
constexpr OsVersion kWinMe{4, 90, 1};
constexpr OsVersion kWin2000{5, 0, 2};
constexpr OsVersion kVista{6, 0, 2};
constexpr const char* kSystemPath = "C:\\WINNT\\system32\\wnaspi32.dll";
constexpr const char* kProgramPath = "C:\\romlift\\wnaspi32.dll";

// In the "Ignores" rows, the layer sits only in the folder the version does not look in, so the
// single request misses and nothing is found.
INSTANTIATE_TEST_SUITE_P(
    Versions, DiscoveryLibraryTest,
    ::testing::Values(
        LibraryCase{"Windows95", kWin95, AspiPlace::systemDirectory, kSystemPath, true},
        LibraryCase{"Nt4", kNt4, AspiPlace::systemDirectory, kSystemPath, true},
        LibraryCase{"Windows98", kWin98, AspiPlace::systemDirectory, kSystemPath, true},
        LibraryCase{"WindowsMe", kWinMe, AspiPlace::systemDirectory, kSystemPath, true},
        LibraryCase{"Windows98IgnoresProgramFolder", kWin98, AspiPlace::programDirectory,
                    kSystemPath, false},
        LibraryCase{"Windows2000", kWin2000, AspiPlace::programDirectory, kProgramPath, true},
        LibraryCase{"VistaIgnoresSystemDirectory", kVista, AspiPlace::systemDirectory, kProgramPath,
                    false},
        LibraryCase{"NoLayerAnywhere", kVista, AspiPlace::nowhere, kProgramPath, false}),
    [](const auto& param) { return std::string(param.param.name); });

// A system that names no program folder (Linux) gets no path to load: never one relative to
// the current directory or to the root of a drive.
TEST(Discovery, LoadsNoLibraryFileWithoutAProgramFolder) {
  sim::SimMachineOptions options;
  // An empty program folder must still yield one request, for the empty path.
  options.programDirectory.clear();
  SimRig rig(R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 0 }] }]})", options);
  rig.discover();
  EXPECT_EQ(rig.system.libraryRequests, std::vector<std::string>{""});
  EXPECT_EQ(rig.drives.driveCount, 0);
}

TEST(Discovery, ReleasesTheLayerOnce) {
  SimRig rig(R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 0 }] }]})");
  rig.discover();
  // The second release must find nothing left to free and do nothing.
  releaseAspiLibrary(rig.system, rig.aspi);
  releaseAspiLibrary(rig.system, rig.aspi);
  EXPECT_EQ(rig.system.libraryFrees, 1);
  // The command entry point is cleared, so later sends see no loaded layer.
  EXPECT_EQ(rig.aspi.sendASPI32Command, nullptr);
}

}  // namespace
}  // namespace romlift
