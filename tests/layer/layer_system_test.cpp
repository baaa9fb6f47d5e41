// Which layer discovery ends up talking to: the ASPI library where it lies, the built-in layer
// when it does not and the choice allows it, nothing otherwise.
#include <gtest/gtest.h>

#include <optional>

#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "fake_system.h"
#include "platform/layer/layer_system.h"
#include "scripted_layer.h"
#include "sim/sim_system.h"
#include "sim_rig.h"

namespace romlift::layer {
namespace {

// The simulated library has its drive at target 1, the built-in layer at target 3.
constexpr const char* kLibraryMachine =
    R"({"virtualTime": true, "adapters": [{"devices": [{"target": 1}]}]})";

struct ChoiceCase {
  const char* name;
  bool libraryPresent;
  bool builtInPresent;
  LayerChoice choice;
  std::optional<std::uint8_t> foundTarget;  // the drive discovery finds, if any
};

class LayerChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LayerChoiceTest, DiscoveryFindsTheDriveOfTheChosenLayer) {
  const ChoiceCase& c = GetParam();
  test::FakeSystem host;
  sim::SimMachineOptions options;
  options.aspiPlace = c.libraryPresent ? sim::AspiPlace::both : sim::AspiPlace::nowhere;
  sim::SimSystem machine(host, test::scenarioFrom(kLibraryMachine), options);
  ScriptedLayer builtIn;
  LayerRoute route(RouteSlot::builtIn, builtIn);
  std::optional<AspiEntryPoints> entries;
  if (c.builtInPresent) entries = route.entryPoints();
  LayerSystem system(machine, entries, c.choice);

  AspiLink aspi;
  DriveTable drives;
  discoverDrives(system, aspi, drives);
  if (c.foundTarget) {
    ASSERT_EQ(drives.driveCount, 1);
    EXPECT_EQ(drives.drives[0].target, *c.foundTarget);
  } else {
    EXPECT_EQ(drives.driveCount, 0);
  }
  EXPECT_EQ(system.builtInLoaded(), c.foundTarget == builtIn.cdTarget);
  if (!system.builtInLoaded()) {
    EXPECT_EQ(builtIn.requests, 0);
  }

  releaseAspiLibrary(system, aspi);
  EXPECT_EQ(machine.libraryFrees, c.libraryPresent ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LayerChoiceTest,
    ::testing::Values(
        ChoiceCase{"LibraryFirst", true, true, LayerChoice::libraryThenBuiltIn, 1},
        ChoiceCase{"BuiltInWhenNoLibrary", false, true, LayerChoice::libraryThenBuiltIn, 3},
        ChoiceCase{"LibraryOnlyUsesTheLibrary", true, true, LayerChoice::libraryOnly, 1},
        ChoiceCase{"LibraryOnlyFindsNothingWithout", false, true, LayerChoice::libraryOnly,
                   std::nullopt},
        ChoiceCase{"NoBuiltInLayer", false, false, LayerChoice::libraryThenBuiltIn, std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LayerSystem, ForwardsTheRestToTheHost) {
  test::FakeSystem host;
  LayerSystem system(host, std::nullopt, LayerChoice::libraryThenBuiltIn);
  system.sleepMs(250);
  EXPECT_EQ(system.nowMs(), 250u);
  EXPECT_EQ(system.loadLibrary("x.dll"), nullptr);
  EXPECT_EQ(host.loadedLibraries, std::vector<std::string>{"x.dll"});
  EXPECT_EQ(system.systemDirectory(), host.systemDir);
  system.requestRestart();
  EXPECT_EQ(host.restartRequests, 1);
}

TEST(LayerSystem, BuiltInHandleResolvesOnlyTheTwoEntryPoints) {
  test::FakeSystem host;
  ScriptedLayer builtIn;
  LayerRoute route(RouteSlot::builtIn, builtIn);
  LayerSystem system(host, route.entryPoints(), LayerChoice::libraryThenBuiltIn);
  void* handle = system.loadLibrary(".\\wnaspi32.dll");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(system.resolve(handle, "GetASPI32SupportInfo"),
            reinterpret_cast<GenericProc>(route.entryPoints().getSupportInfo));
  EXPECT_EQ(system.resolve(handle, "SendASPI32Command"),
            reinterpret_cast<GenericProc>(route.entryPoints().sendCommand));
  EXPECT_EQ(system.resolve(handle, "GetASPI32Buffer"), nullptr);
  EXPECT_EQ(system.resolve(handle, nullptr), nullptr);
  system.freeLibrary(handle);
}

}  // namespace
}  // namespace romlift::layer
