// The simulated ASPI layer: host adapters and drives described by a scenario, reached through
// the layer's two entry points. Every request is answered (bad ones with an error status,
// never a crash) and recorded in the trace.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drive/device.h"
#include "drive/drive_table.h"
#include "sim/scenario.h"
#include "sim/sim_clock.h"
#include "sim/sim_drive.h"
#include "sim/trace.h"

namespace romlift::sim {

class Simulator {
 public:
  // `clock` outlives the simulator; drive latencies pass on it.
  Simulator(Scenario scenario, SimClock& clock);
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // GetASPI32SupportInfo: adapter count in the low byte, the scenario's status above it.
  std::uint32_t getSupportInfo();
  // SendASPI32Command: answers the status of a finished request, or SS_PENDING for an exec
  // request that ends later on the simulator's thread (see Completion).
  std::uint32_t sendCommand(void* srb);

  // The program deleted a file of the simulated machine: a line in the trace, nothing on the
  // host.
  void recordFileDeletion(const std::string& path);

  // The scenario's CD/DVD devices at LUN 0 within each adapter's targets, by adapter, then
  // target: the drives a route over the simulator finds.
  std::vector<DriveInfo> cdDvdDrives() const;
  // One command to the drive at `address` as a route hands it over, without a request block:
  // answered, on the simulator's clock, and recorded once it has ended. A drive that is not
  // there is sent nothing.
  Outcome command(DriveInfo address, const Command& command);
  // From now on the drive's commands end at this time-out, as SC_GETSET_TIMEOUTS sets it.
  bool setTimeout(DriveInfo address, std::chrono::seconds timeout);

  // The drive at that address; null when there is none.
  SimDrive* drive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun = 0);
  const SimDrive* drive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun = 0) const;
  std::vector<std::string> traceLines() const { return trace_.lines(); }
  // Why the trace file or the flash dump folder the scenario names cannot be written, as one
  // line; empty when both can (or none is named). A run should not start otherwise.
  const std::string& setupProblem() const { return setupProblem_; }
  const Scenario& scenario() const { return scenario_; }
  // The layer's own time for the exec requests so far: each one's time from its arrival to its
  // completion, summed.
  std::uint64_t execBusyMs() const { return execBusyMs_.load(); }
  SimClock& clock() { return clock_; }

 private:
  struct Adapter {
    AdapterSpec setup;
    std::vector<std::unique_ptr<SimDrive>> drives;
  };

  std::uint8_t haInquiry(void* srb);
  std::uint8_t deviceType(void* srb);
  std::uint8_t setTimeouts(void* srb);
  std::uint8_t execute(void* srb);
  // Runs `finish` on a thread of the clock; false when no thread could be started.
  bool completeLater(const std::function<void()>& finish);
  std::string resolvePath(const std::string& path) const;

  Scenario scenario_;
  SimClock& clock_;
  Trace trace_;
  std::string setupProblem_;
  std::mutex mutex_;
  std::uint64_t commandOrder_ = 0;  // shared by the drives, for their records
  std::vector<Adapter> adapters_;
  std::atomic<std::uint64_t> execBusyMs_{0};
  std::mutex completionMutex_;
  std::unique_ptr<WorkerThread> completion_;  // the thread ending the last exec request
};

}  // namespace romlift::sim
