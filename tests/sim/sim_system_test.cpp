// The System of the simulated machine: what it answers itself and what it leaves to the host.
#include <gtest/gtest.h>

#include "sim_rig.h"

namespace romlift::sim {
namespace {

// The smallest scenario: virtual time and one adapter with no devices.
constexpr const char* kScenario = R"({"virtualTime": true, "adapters": [{}]})";

TEST(SimSystem, HandsOutTheLayerWhereItLies) {
  test::FakeSystem host;
  SimMachineOptions options;
  options.programDirectory = "D:\\tools";
  // With the layer placed in the program directory, only wnaspi32.dll in D:\tools gets a handle,
  // and the check ignores letter case in both folder and name.
  options.aspiPlace = AspiPlace::programDirectory;
  SimSystem system(host, test::scenarioFrom(kScenario), options);
  EXPECT_NE(system.loadLibrary("d:\\TOOLS\\WNASPI32.DLL"), nullptr);
  // A name relative to the current directory never reaches the layer.
  EXPECT_EQ(system.loadLibrary(".\\wnaspi32.dll"), nullptr);
  EXPECT_EQ(system.loadLibrary("C:\\WINDOWS\\system32\\wnaspi32.dll"), nullptr);
  EXPECT_EQ(system.loadLibrary("D:\\tools\\other.dll"), nullptr);
  EXPECT_EQ(system.loadLibrary(""), nullptr);
  // All five requests are recorded, but only the one that matched counts as a load.
  EXPECT_EQ(system.libraryLoads, 1);
  EXPECT_EQ(system.libraryRequests.size(), 5u);

  void* library = system.loadLibrary("D:\\tools\\wnaspi32.dll");
  EXPECT_NE(system.resolve(library, "GetASPI32SupportInfo"), nullptr);
  EXPECT_NE(system.resolve(library, "SendASPI32Command"), nullptr);
  EXPECT_EQ(system.resolve(library, "GetASPI32Buffer"), nullptr);
  // Without a library handle there is nothing to resolve.
  EXPECT_EQ(system.resolve(nullptr, "SendASPI32Command"), nullptr);
}

TEST(SimSystem, ResolvedEntryPointsReachItsSimulator) {
  test::FakeSystem host;
  SimSystem system(host, test::scenarioFrom(kScenario));
  void* library = system.loadLibrary("C:\\romlift\\wnaspi32.dll");
  auto support = reinterpret_cast<aspi::GetASPI32SupportInfoFn>(
      system.resolve(library, "GetASPI32SupportInfo"));
  // 0x0101 is the support status 1 in the high byte and one adapter in the low byte, the same
  // fields as the trace's support line.
  EXPECT_EQ(support(), 0x0101u);
  EXPECT_EQ(system.simulator().traceLines().size(), 1u);
}

// The library is a file of the simulated machine: deleting it never touches a host file of
// that name (the console's host is a Linux computer that has none).
TEST(SimSystem, FilesGoToTheHostDeletionAndRestartAreOnlyRecorded) {
  test::FakeSystem host;
  host.files["C:\\romlift\\Wnaspi32.dll"] = "layer";
  int reported = 0;
  SimMachineOptions options;
  options.onRestart = [&] { ++reported; };
  SimSystem system(host, test::scenarioFrom(kScenario), options);

  EXPECT_EQ(system.programDirectory(), "C:\\romlift");
  // A path outside the program directory is not the layer's file, so nothing is deleted.
  EXPECT_FALSE(system.deleteFile("E:\\elsewhere\\Wnaspi32.dll"));
  EXPECT_TRUE(system.deleteFile("C:\\romlift\\Wnaspi32.dll"));
  // The host file is still there and the host was never asked to delete anything; the deletion
  // exists only as a trace line.
  EXPECT_EQ(host.files.size(), 1u);
  EXPECT_TRUE(host.deletedFiles.empty());
  const auto trace = system.simulator().traceLines();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[1], R"({"t":0,"req":"delete_file","path":"C:\\romlift\\Wnaspi32.dll"})");
  auto report = system.openText("outfile", "w");
  ASSERT_TRUE(report);
  // Report files, unlike the layer, are written to the host.
  report->write("3010 \n");
  EXPECT_EQ(host.files["outfile"], "3010 \n");

  EXPECT_TRUE(system.enableShutdownPrivilege());
  system.requestRestart();
  EXPECT_EQ(system.privilegeRequests, 1);
  EXPECT_EQ(system.restartRequests, 1);
  EXPECT_EQ(reported, 1);
  // The restart is counted and reported through onRestart, and never reaches the host.
  EXPECT_EQ(host.restartRequests, 0);
}

TEST(SimSystem, SleepsAndThreadsRunOnTheScenarioClock) {
  test::FakeSystem host;
  SimSystem system(host, test::scenarioFrom(kScenario));
  system.sleepMs(5000);
  EXPECT_EQ(system.nowMs(), 5000u);
  auto worker = system.startThread([&] { system.sleepMs(3000); });
  // The worker starts at 5000 and is due at 8000. Each one-second wait moves the clock 1000, so it
  // ends only within the third wait.
  EXPECT_FALSE(worker->waitFor(1000));
  EXPECT_FALSE(worker->waitFor(1000));
  EXPECT_TRUE(worker->waitFor(1000));
  EXPECT_EQ(system.nowMs(), 8000u);
  // No sleep went to the host; all of the 8000 ms is virtual.
  EXPECT_TRUE(host.sleeps.empty());
}

}  // namespace
}  // namespace romlift::sim
