// The system the ASPI route loads its library through: the host's services, and with a trace
// the library's entry points as tracing trampolines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "fake_system.h"
#include "platform/layer/layer_system.h"
#include "scripted_layer.h"

namespace romlift::layer {
namespace {

TEST(LayerSystem, ForwardsTheRestToTheHost) {
  test::FakeSystem host;
  LayerSystem system(host);
  system.sleepMs(250);
  EXPECT_EQ(system.nowMs(), 250u);
  EXPECT_EQ(system.loadLibrary("x.dll"), nullptr);
  EXPECT_EQ(host.loadedLibraries, std::vector<std::string>{"x.dll"});
  EXPECT_EQ(system.systemDirectory(), host.systemDir);
  system.requestRestart();
  EXPECT_EQ(host.restartRequests, 1);
}

// Without a trace the entry points are the library's own; with one, every request through them
// is a line, discovery's included.
TEST(LayerSystem, TracesTheLibrarysEntryPointsOnlyWithATrace) {
  test::FakeSystem host;
  ScriptedLayer layer;
  LayerRoute route(RouteSlot::builtIn, layer);
  ScriptedLibrarySystem library(host, route.entryPoints());

  LayerSystem plain(library);
  void* handle = plain.loadLibrary("wnaspi32.dll");
  EXPECT_EQ(plain.resolve(handle, "SendASPI32Command"),
            reinterpret_cast<GenericProc>(route.entryPoints().sendCommand));

  TraceLog log("");
  LayerSystem traced(library, &log);
  AspiLink aspi;
  DriveTable drives;
  discoverDrives(traced, aspi, drives);
  ASSERT_EQ(drives.driveCount, 1);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(nlohmann::json::parse(log.lines().front())["req"], "support");
  EXPECT_EQ(nlohmann::json::parse(log.lines().back())["req"], "dev_type");
}

}  // namespace
}  // namespace romlift::layer
