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

#include "seams/system.h"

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
// started. A delay on a worker blocks until the clock lets it run again; a delay on any other
// thread moves the clock forward. Moving the clock, that thread first lets every worker run
// until it ends or waits for a deadline, then lets the due workers run one at a time, earliest
// deadline first and on a tie the older worker, so the workers' steps always interleave the
// same way. A wait of up to N ms for a worker moves the clock the same way until the worker has
// ended or N ms have passed. A worker waiting for another worker does not move the clock: it
// waits until the other has run as far as the clock lets it.
class VirtualClock : public SimClock {
 public:
  std::uint64_t nowMs() override;
  void delay(std::uint32_t ms) override;
  std::unique_ptr<WorkerThread> startThread(std::function<void()> body) override;

 private:
  struct Worker {
    std::thread::id id;
    bool started = false;
    bool blocked = false;   // in a delay, waiting for its deadline
    bool released = false;  // its deadline has come: it may run
    bool ended = false;
    std::uint64_t deadline = 0;
  };
  class Thread;

  // The worker that is the calling thread; null for any other thread.
  Worker* self();
  // True when every worker has ended or waits for a deadline the clock has not let it pass.
  bool settled() const;
  // Moves the clock towards `target` as described above; stops early once `awaited` (if any)
  // has ended and answers whether it has.
  bool advance(std::unique_lock<std::mutex>& lock, std::uint64_t target, const Worker* awaited);
  bool waitFor(Worker& worker, std::uint32_t ms);
  void run(const std::shared_ptr<Worker>& worker, const std::function<void()>& body);
  void forget(const std::shared_ptr<Worker>& worker);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t now_ = 0;
  std::vector<std::shared_ptr<Worker>> workers_;  // in the order they were started
};

}  // namespace romlift::sim
