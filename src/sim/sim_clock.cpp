/*
 * Both clocks hand out time and start worker threads. WallClock counts from a steady_clock start
 * point, sleeps for real, and runs each worker on a plain thread that sets an ended flag under its
 * mutex. VirtualClock keeps one virtual millisecond counter and a record for each worker it
 * started, all guarded by one mutex and one condition variable. A worker's delay sets a deadline
 * and blocks until advance releases it. A delay or wait on any other thread calls advance, which
 * waits for every worker to settle, releases the earliest due worker, and repeats until the target
 * time.
 */
#include "sim/sim_clock.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace romlift::sim {

namespace {

// A real thread; waitFor waits on the wall clock.
class WallThread : public WorkerThread {
 public:
  explicit WallThread(std::function<void()> body) {
    thread_ = std::thread([this, work = std::move(body)] {
      work();
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~WallThread() override { thread_.join(); }

  bool waitFor(std::uint32_t ms) override {
    std::unique_lock lock(mutex_);
    // With a predicate, wait_for returns the predicate's value, so a body that ends just as the
    // time runs out still reports true.
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace

WallClock::WallClock() : start_(std::chrono::steady_clock::now()) {}

std::uint64_t WallClock::nowMs() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void WallClock::delay(std::uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::unique_ptr<WorkerThread> WallClock::startThread(std::function<void()> body) {
  try {
    return std::make_unique<WallThread>(std::move(body));
  } catch (const std::system_error&) {
    // std::thread throws system_error when no thread can be started; that becomes the null the
    // interface promises.
    return nullptr;
  }
}

class VirtualClock::Thread : public WorkerThread {
 public:
  Thread(VirtualClock& clock, std::shared_ptr<Worker> worker, std::function<void()> body)
      : clock_(clock), worker_(std::move(worker)) {
    thread_ = std::thread([this, work = std::move(body)] { clock_.run(worker_, work); });
  }
  // A worker still blocked on a deadline is carried to its end before the join.
  ~Thread() override {
    // The largest wait returns false only if the whole span passed without the worker ending, so
    // the loop repeats until it has ended.
    while (!clock_.waitFor(*worker_, 0xFFFFFFFFu)) {
    }
    thread_.join();
    // The record is removed only after the join, while nothing can still touch it.
    clock_.forget(worker_);
  }

  bool waitFor(std::uint32_t ms) override { return clock_.waitFor(*worker_, ms); }

 private:
  VirtualClock& clock_;
  std::shared_ptr<Worker> worker_;
  std::thread thread_;
};

std::uint64_t VirtualClock::nowMs() {
  std::lock_guard lock(mutex_);
  return now_;
}

VirtualClock::Worker* VirtualClock::self() {
  const auto id = std::this_thread::get_id();
  auto it = std::find_if(workers_.begin(), workers_.end(),
                         [&](const auto& w) { return w->started && w->id == id; });
  return it == workers_.end() ? nullptr : it->get();
}

bool VirtualClock::settled() const {
  return std::all_of(workers_.begin(), workers_.end(),
                     [](const auto& w) { return w->ended || (w->blocked && !w->released); });
}

bool VirtualClock::advance(std::unique_lock<std::mutex>& lock, std::uint64_t target,
                           const Worker* awaited) {
  for (;;) {
    // Example: now 0, target 100, A and B both due at 30, A started first. A is released and now
    // becomes 30; once A blocks again at 80, B is released; then A at 80; nothing else is due, so
    // now becomes 100 and false is returned.
    changed_.wait(lock, [&] { return settled(); });
    if (awaited != nullptr && awaited->ended) return true;
    // The strict comparison keeps the older worker on a tie: workers_ is in starting order.
    Worker* next = nullptr;
    for (const auto& w : workers_) {
      if (w->blocked && (next == nullptr || w->deadline < next->deadline)) next = w.get();
    }
    if (next == nullptr || next->deadline > target) {
      now_ = std::max(now_, target);
      return false;
    }
    now_ = std::max(now_, next->deadline);
    next->released = true;
    changed_.notify_all();
  }
}

void VirtualClock::delay(std::uint32_t ms) {
  // A zero delay returns at once and gives no worker a turn.
  if (ms == 0) return;
  std::unique_lock lock(mutex_);
  Worker* worker = self();
  if (worker == nullptr) {
    advance(lock, now_ + ms, nullptr);
    return;
  }
  worker->deadline = now_ + ms;
  worker->blocked = true;
  changed_.notify_all();
  // By the time advance releases the worker, now_ already equals its deadline.
  changed_.wait(lock, [&] { return worker->released; });
  worker->blocked = false;
  worker->released = false;
  // Clearing both flags makes this worker unsettled again, so an advancing thread waits until it
  // reaches its next delay or ends.
  changed_.notify_all();
}

std::unique_ptr<WorkerThread> VirtualClock::startThread(std::function<void()> body) {
  auto worker = std::make_shared<Worker>();
  {
    std::lock_guard lock(mutex_);
    // The record is added before the thread exists, so an advance started meanwhile waits for the
    // new worker's first delay or its end.
    workers_.push_back(worker);
  }
  try {
    return std::make_unique<Thread>(*this, worker, std::move(body));
  } catch (const std::system_error&) {
    // A record whose thread never ran would keep settled() false forever.
    forget(worker);
    return nullptr;
  }
}

void VirtualClock::run(const std::shared_ptr<Worker>& worker, const std::function<void()>& body) {
  {
    std::lock_guard lock(mutex_);
    // Set before the body runs, so delays inside the body find this worker through self().
    worker->id = std::this_thread::get_id();
    worker->started = true;
  }
  body();
  std::lock_guard lock(mutex_);
  worker->ended = true;
  changed_.notify_all();
}

bool VirtualClock::waitFor(Worker& worker, std::uint32_t ms) {
  std::unique_lock lock(mutex_);
  if (worker.ended) return true;
  if (self() != nullptr) {
    // A worker cannot move the clock: `ms` is unused here, and the call returns as soon as the
    // other worker has ended or is parked on a deadline.
    changed_.wait(lock, [&] { return worker.ended || (worker.blocked && !worker.released); });
    return worker.ended;
  }
  return advance(lock, now_ + ms, &worker);
}

void VirtualClock::forget(const std::shared_ptr<Worker>& worker) {
  std::lock_guard lock(mutex_);
  std::erase(workers_, worker);
}

}  // namespace romlift::sim
