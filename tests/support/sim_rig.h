// A simulated machine for tests: an in-memory host system, a recording window, the simulator
// built from a scenario text, and the drive access objects of one run wired to them.
//
//   SimRig rig(R"({"virtualTime": true, "adapters": [{"devices": [{"target": 0}]}]})");
//   rig.discover();
//   DriveLink drive = rig.link(0);
//   EXPECT_TRUE(testUnitReady(drive).good);
//   EXPECT_EQ(rig.execs().back()["cdb"], "000000000000000000000000");
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/form_reporter.h"
#include "app/shell.h"
#include "drive/aspi_route.h"
#include "drive/commands.h"
#include "drive/discovery.h"
#include "drive/drive_access.h"
#include "drive/drive_table.h"
#include "fake_system.h"
#include "fake_window.h"
#include "form/form_state.h"
#include "sim/scenario.h"
#include "sim/sim_system.h"

namespace romlift::test {

// Parses a scenario text; a text that does not parse fails the test and gives an empty one.
sim::Scenario scenarioFrom(std::string_view json);

// The paths of the files the program deleted on the simulated machine, from its trace.
std::vector<std::string> tracedDeletions(const sim::Simulator& simulator);

class SimRig {
 public:
  explicit SimRig(std::string_view scenarioJson, sim::SimMachineOptions options = {});

  // Runs the ASPI route's discovery into `aspi` and `drives`.
  void discover();
  // Drive `index` of the table as commands reach it, with `commandTimeout`.
  DriveLink link(std::uint8_t index = 0) { return {devices.device(index), commandTimeout}; }
  sim::Simulator& simulator() { return system.simulator(); }
  // The trace so far, each line parsed; `execs` keeps the SCSI commands only.
  std::vector<nlohmann::json> trace();
  std::vector<nlohmann::json> execs();
  // The CDB of every SCSI command so far, in hex.
  std::vector<std::string> cdbs();

  FakeSystem host;
  FakeWindow window;
  FormState form{window};
  sim::SimSystem system;
  DriveTable drives;
  AspiRoute route{system, drives};
  AspiLink& aspi = route.link();
  app::Shell shell{form, system, [] {}};
  app::FormReporter reporter{form, shell};
  DriveAccess devices{system, route, drives, reporter};
  std::chrono::seconds commandTimeout{0};
};

}  // namespace romlift::test
