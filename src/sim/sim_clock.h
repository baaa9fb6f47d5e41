// The simulation's time. Drive latencies, sleeps and the waits for worker threads all go
// through one clock: the wall clock, or a virtual clock on which a 90-second wait takes no
// real time and every run gives the same times.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system.h"

namespace romlift::sim {

class SimClock {
 public:
  virtual ~SimClock() = default;
  // Milliseconds since the clock started.
  virtual std::uint64_t nowMs() = 0;
  // Lets `ms` pass for the calling thread: a sleep, or a drive busy with a command.
  virtual void delay(std::uint32_t ms) = 0;
  // A real thread running `body`, whose waits are measured on this clock; null when the
  // thread could not be created.
  virtual std::unique_ptr<WorkerThread> startThread(std::function<void()> body) = 0;
};

class WallClock : public SimClock {
 public:
  WallClock();
  std::uint64_t nowMs() override;
  void delay(std::uint32_t ms) override;
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override;

 private:
  std::chrono::steady_clock::time_point start_;
};

// Virtual time with real threads, kept deterministic: the clock knows the worker threads it
// started. A delay on a worker blocks until the clock reaches its deadline; a delay on any
// other thread moves the clock forward at once. A wait of up to N ms for a worker first lets
// the worker run until it ends or blocks on a deadline, then moves the clock to the earlier of
// that deadline and the end of the wait, and repeats until either is reached.
class VirtualClock : public SimClock {
 public:
  std::uint64_t nowMs() override;
  void delay(std::uint32_t ms) override;
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override;

 private:
  struct Worker {
    std::thread::id id;
    bool started = false;
    bool blocked = false;
    bool ended = false;
    std::uint64_t deadline = 0;
  };
  class Thread;

  bool waitFor(Worker& worker, std::uint32_t ms);
  void run(const std::shared_ptr<Worker>& worker, const std::function<void()>& body);
  void forget(const std::shared_ptr<Worker>& worker);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t now_ = 0;
  std::vector<std::shared_ptr<Worker>> workers_;
};

}  // namespace romlift::sim
