// A preload library that gives a program the SCSI devices of a simulated machine: its sysfs tree
// (the whole of /sys is the machine's: no path reaches the real one) and mount table, the
// /dev/sgN and /dev/srN nodes and their requests (by SG_IO, or written to a node, awaited with
// poll and read back), answered from the scenario file named by ROMLIFT_SG_SCENARIO. Every other
// file, directory and request goes to the C library. It also puts the process on virtual time:
// sleeps return at once and move the monotonic clock on by what they asked, so nothing waits for
// real.
// ROMLIFT_SG_OPEN_LOG names a file that gets one line "NODE FLAGS" per open of a node;
// ROMLIFT_SG_EVENT_LOG one that gets each sysfs write and each command's first bytes.
// ROMLIFT_SG_NO_SG=1: the sg driver is not loaded. ROMLIFT_SG_BUSY and ROMLIFT_SG_DENIED: nodes
// ("sg1,sg2") another program holds exclusively or this user may not open.
// ROMLIFT_SG_MOUNTED: "sr0=/media/cd" mounts the disc of sr0 there.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim_sg_machine.h"

namespace {

using romlift::sg_preload::SimSgMachine;

constexpr int kSgVersion = 30536;

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// --- Virtual time ---------------------------------------------------------------------------

std::atomic<std::int64_t> sleptNs{0};

void advance(const timespec* duration) {
  if (duration != nullptr && duration->tv_sec >= 0 && duration->tv_nsec >= 0) {
    sleptNs += static_cast<std::int64_t>(duration->tv_sec) * 1'000'000'000 + duration->tv_nsec;
  }
}

// --- The machine ----------------------------------------------------------------------------

struct OpenNode {
  std::size_t node;
  int flags;
};
struct NodeAnswers {
  std::size_t node;
  std::deque<sg_io_hdr_t> ready;  // requests written to the node, answered, not read yet
};
struct OpenText {
  std::string text;
  std::size_t position = 0;
};
struct FakeDirectory {
  std::vector<dirent64> entries;
  std::size_t next = 0;
  dirent plain{};
};

struct State {
  std::mutex mutex;
  std::map<int, OpenNode> nodes;  // fds of open nodes (each a real fd of /dev/null)
  std::map<int, OpenText> texts;  // fds of open sysfs attributes
  // fds of sysfs attributes opened for writing, under a lock of their own: write() is called
  // while `mutex` is held (a log written from under it).
  std::mutex writeMutex;
  std::map<int, std::string> writes;
  // The answers waiting on each open node, under a lock of their own for the same reason.
  std::mutex answerMutex;
  std::map<int, NodeAnswers> answers;
  std::vector<FakeDirectory*> directories;
};

// Never destroyed: the C library may call in while the process ends.
State& state() {
  static State* instance = new State;
  return *instance;
}

// The machine of ROMLIFT_SG_SCENARIO, built on first use; null without one, and null again
// once the process ends, when it is destroyed so that its drives write their flash dumps.
std::atomic<SimSgMachine*> theMachine{nullptr};

void destroyMachine() {
  delete theMachine.exchange(nullptr);
}

std::set<std::string> listed(const char* variable) {
  std::set<std::string> names;
  const char* value = std::getenv(variable);
  if (value == nullptr) return names;
  std::string text = value;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) names.insert(text.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

romlift::sg_preload::MachineOptions machineOptions() {
  romlift::sg_preload::MachineOptions options;
  const char* noSg = std::getenv("ROMLIFT_SG_NO_SG");
  options.sgLoaded = noSg == nullptr || std::string(noSg) != "1";
  options.busy = listed("ROMLIFT_SG_BUSY");
  options.denied = listed("ROMLIFT_SG_DENIED");
  for (const std::string& mount : listed("ROMLIFT_SG_MOUNTED")) {
    const std::size_t equals = mount.find('=');
    if (equals != std::string::npos) {
      options.mounted[mount.substr(0, equals)] = mount.substr(equals + 1);
    }
  }
  if (const char* log = std::getenv("ROMLIFT_SG_EVENT_LOG")) options.eventLog = log;
  return options;
}

// The calls that building the machine makes (reading the scenario) go to the C library.
thread_local bool buildingMachine = false;

SimSgMachine* machine() {
  if (buildingMachine) return nullptr;
  static std::once_flag built;
  std::call_once(built, [] {
    buildingMachine = true;
    const struct Done {
      ~Done() { buildingMachine = false; }
    } done;
    const char* scenarioPath = std::getenv("ROMLIFT_SG_SCENARIO");
    if (scenarioPath == nullptr) return;
    std::string error;
    auto scenario = romlift::sim::loadScenarioFile(scenarioPath, error);
    if (!scenario) {
      std::fprintf(stderr, "sg preload: scenario %s: %s\n", scenarioPath, error.c_str());
      std::abort();
    }
    // The drives keep time on the process's clock, which the sleeps below make virtual.
    scenario->virtualTime = false;
    theMachine = new SimSgMachine(std::move(*scenario), machineOptions());
    std::atexit(destroyMachine);
  });
  return theMachine.load();
}

FakeDirectory* fakeDirectory(DIR* directory) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  for (FakeDirectory* fake : s.directories) {
    if (reinterpret_cast<DIR*>(fake) == directory) return fake;
  }
  return nullptr;
}

int placeholderFd() {
  static auto realOpen = next<int (*)(const char*, int, ...)>("open");
  return realOpen("/dev/null", O_RDONLY | O_CLOEXEC);
}

void logOpen(const std::string& path, int flags) {
  if (const char* log = std::getenv("ROMLIFT_SG_OPEN_LOG")) {
    std::ofstream(log, std::ios::app) << path << " " << flags << "\n";
  }
}

// Answers an open of a node or attribute; -1 with errno, or -2 when the path is not ours.
int openFake(const char* path, int flags) {
  SimSgMachine* sg = machine();
  if (sg == nullptr || path == nullptr) return -2;
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (const auto node = sg->node(path)) {
    logOpen(path, flags);
    if (const int error = sg->openError(*node, flags); error != 0) {
      errno = error;
      return -1;
    }
    for (const auto& [fd, open] : s.nodes) {
      if (open.node == *node && ((open.flags | flags) & O_EXCL) != 0) {
        errno = EBUSY;
        return -1;
      }
    }
    const int fd = placeholderFd();
    if (fd >= 0) {
      s.nodes[fd] = {*node, flags};
      std::lock_guard answerLock(s.answerMutex);
      s.answers[fd] = {*node, {}};
    }
    return fd;
  }
  if (!SimSgMachine::answers(path)) return -2;
  if ((flags & O_ACCMODE) != O_RDONLY) {
    if (!sg->writable(path)) {
      errno = sg->attribute(path) ? EACCES : ENOENT;
      return -1;
    }
    const int fd = placeholderFd();
    std::lock_guard writeLock(s.writeMutex);
    if (fd >= 0) s.writes[fd] = path;
    return fd;
  }
  if (const auto text = sg->attribute(path)) {
    const int fd = placeholderFd();
    if (fd >= 0) s.texts[fd] = {*text};
    return fd;
  }
  errno = ENOENT;
  return -1;
}

int openWith(const char* name, const char* path, int flags, mode_t mode) {
  const int fake = openFake(path, flags);
  if (fake != -2) return fake;
  static auto realOpen = next<int (*)(const char*, int, ...)>(name);
  return realOpen(path, flags, mode);
}

mode_t modeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// A request written to a node is answered at once, as SG_IO answers it, and waits to be read.
// -2 when `fd` is no node.
ssize_t writeRequest(int fd, const void* buffer, size_t count) {
  State& s = state();
  std::size_t node = 0;
  {
    std::lock_guard lock(s.answerMutex);
    const auto open = s.answers.find(fd);
    if (open == s.answers.end()) return -2;
    node = open->second.node;
  }
  sg_io_hdr_t request{};
  if (count < sizeof request) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(&request, buffer, sizeof request);
  SimSgMachine* sg = machine();
  const int result = sg == nullptr ? -ENODEV : sg->sgIo(node, request);
  if (result != 0) {
    errno = -result;
    return -1;
  }
  std::lock_guard lock(s.answerMutex);
  const auto open = s.answers.find(fd);
  if (open != s.answers.end()) open->second.ready.push_back(request);
  return static_cast<ssize_t>(count);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return openWith("open64", path, flags, mode);
}

// The fortified forms that programs built with _FORTIFY_SOURCE call.
int __open_2(const char* path, int flags) {
  return openWith("__open_2", path, flags, 0);
}

int __open64_2(const char* path, int flags) {
  return openWith("__open64_2", path, flags, 0);
}

int close(int fd) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.nodes.erase(fd);
    s.texts.erase(fd);
  }
  {
    std::lock_guard lock(s.answerMutex);
    s.answers.erase(fd);
  }
  {
    std::lock_guard lock(s.writeMutex);
    s.writes.erase(fd);
  }
  static auto realClose = next<int (*)(int)>("close");
  return realClose(fd);
}

ssize_t read(int fd, void* buffer, size_t count) {
  State& s = state();
  {
    std::lock_guard lock(s.answerMutex);
    // The answer of a request written to a node; the node is non-blocking, as the program opens
    // it, so none yet is EAGAIN.
    if (const auto open = s.answers.find(fd); open != s.answers.end()) {
      if (count < sizeof(sg_io_hdr_t)) {
        errno = EINVAL;
        return -1;
      }
      if (open->second.ready.empty()) {
        errno = EAGAIN;
        return -1;
      }
      std::memcpy(buffer, &open->second.ready.front(), sizeof(sg_io_hdr_t));
      open->second.ready.pop_front();
      return static_cast<ssize_t>(sizeof(sg_io_hdr_t));
    }
  }
  {
    std::lock_guard lock(s.mutex);
    const auto text = s.texts.find(fd);
    if (text != s.texts.end()) {
      OpenText& open = text->second;
      const std::size_t n = std::min(count, open.text.size() - open.position);
      std::memcpy(buffer, open.text.data() + open.position, n);
      open.position += n;
      return static_cast<ssize_t>(n);
    }
  }
  static auto realRead = next<ssize_t (*)(int, void*, size_t)>("read");
  return realRead(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (const ssize_t request = writeRequest(fd, buffer, count); request != -2) return request;
  State& s = state();
  std::string path;
  {
    std::lock_guard lock(s.writeMutex);
    const auto open = s.writes.find(fd);
    if (open != s.writes.end()) path = open->second;
  }
  if (!path.empty()) {
    SimSgMachine* sg = machine();
    const int result =
        sg == nullptr
            ? -ENODEV
            : sg->writeAttribute(path, std::string(static_cast<const char*>(buffer), count));
    if (result == 0) return static_cast<ssize_t>(count);
    errno = -result;
    return -1;
  }
  static auto realWrite = next<ssize_t (*)(int, const void*, size_t)>("write");
  return realWrite(fd, buffer, count);
}

int access(const char* path, int mode) {
  SimSgMachine* sg = machine();
  if (sg != nullptr && SimSgMachine::answers(path)) {
    const bool exists = sg->attribute(path) || sg->directory(path) || sg->writable(path);
    if (!exists) {
      errno = ENOENT;
      return -1;
    }
    if ((mode & W_OK) != 0 && !sg->writable(path)) {
      errno = EACCES;
      return -1;
    }
    return 0;
  }
  static auto realAccess = next<int (*)(const char*, int)>("access");
  return realAccess(path, mode);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  State& s = state();
  std::size_t node = 0;
  bool fake = false;
  {
    std::lock_guard lock(s.mutex);
    const auto open = s.nodes.find(fd);
    if (open != s.nodes.end()) {
      fake = true;
      node = open->second.node;
    }
  }
  if (!fake) {
    static auto realIoctl = next<int (*)(int, unsigned long, ...)>("ioctl");
    return realIoctl(fd, request, argument);
  }
  if (request == SG_GET_VERSION_NUM) {
    *static_cast<int*>(argument) = kSgVersion;
    return 0;
  }
  if (request != SG_IO) {
    errno = ENOTTY;
    return -1;
  }
  SimSgMachine* sg = machine();
  if (sg == nullptr) {
    errno = ENODEV;
    return -1;
  }
  const int result = sg->sgIo(node, *static_cast<sg_io_hdr_t*>(argument));
  if (result == 0) return 0;
  errno = -result;
  return -1;
}

// A wait on nodes ends at once: an answer is there as soon as its request is written. Without
// one the wait's time passes on the virtual clock.
int poll(struct pollfd* fds, nfds_t count, int timeoutMs) {
  State& s = state();
  {
    std::lock_guard lock(s.answerMutex);
    if (count > 0 && s.answers.count(fds[0].fd) != 0) {
      int ready = 0;
      for (nfds_t i = 0; i < count; ++i) {
        const auto open = s.answers.find(fds[i].fd);
        fds[i].revents = open != s.answers.end() && !open->second.ready.empty() ? POLLIN : 0;
        ready += fds[i].revents != 0 ? 1 : 0;
      }
      if (ready == 0 && timeoutMs > 0) sleptNs += std::int64_t{timeoutMs} * 1'000'000;
      return ready;
    }
  }
  static auto realPoll = next<int (*)(struct pollfd*, nfds_t, int)>("poll");
  return realPoll(fds, count, timeoutMs);
}

DIR* opendir(const char* name) {
  SimSgMachine* sg = machine();
  if (sg != nullptr && SimSgMachine::answers(name)) {
    const auto names = sg->directory(name);
    if (!names) {
      errno = ENOENT;
      return nullptr;
    }
    auto* directory = new FakeDirectory;
    for (const std::string& entry : *names) {
      dirent64 item{};
      item.d_type = DT_LNK;
      std::snprintf(item.d_name, sizeof item.d_name, "%s", entry.c_str());
      directory->entries.push_back(item);
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.directories.push_back(directory);
    return reinterpret_cast<DIR*>(directory);
  }
  static auto realOpendir = next<DIR* (*)(const char*)>("opendir");
  return realOpendir(name);
}

struct dirent64* readdir64(DIR* directory) {
  if (FakeDirectory* fake = fakeDirectory(directory)) {
    return fake->next < fake->entries.size() ? &fake->entries[fake->next++] : nullptr;
  }
  static auto realReaddir64 = next<dirent64* (*)(DIR*)>("readdir64");
  return realReaddir64(directory);
}

struct dirent* readdir(DIR* directory) {
  if (FakeDirectory* fake = fakeDirectory(directory)) {
    if (fake->next >= fake->entries.size()) return nullptr;
    const dirent64& entry = fake->entries[fake->next++];
    fake->plain = {};
    fake->plain.d_type = entry.d_type;
    std::snprintf(fake->plain.d_name, sizeof fake->plain.d_name, "%s", entry.d_name);
    return &fake->plain;
  }
  static auto realReaddir = next<dirent* (*)(DIR*)>("readdir");
  return realReaddir(directory);
}

int closedir(DIR* directory) {
  if (FakeDirectory* fake = fakeDirectory(directory)) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::erase(s.directories, fake);
    delete fake;
    return 0;
  }
  static auto realClosedir = next<int (*)(DIR*)>("closedir");
  return realClosedir(directory);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
  SimSgMachine* sg = machine();
  if (sg != nullptr && SimSgMachine::answers(path)) {
    const auto target = sg->link(path);
    if (!target) {
      errno = ENOENT;
      return -1;
    }
    const std::size_t n = std::min(size, target->size());
    std::memcpy(buffer, target->data(), n);
    return static_cast<ssize_t>(n);
  }
  static auto realReadlink = next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  return realReadlink(path, buffer, size);
}

int clock_gettime(clockid_t clock, timespec* now) {
  static auto realClockGettime = next<int (*)(clockid_t, timespec*)>("clock_gettime");
  const int result = realClockGettime(clock, now);
  if (result == 0 && clock != CLOCK_REALTIME && clock != CLOCK_PROCESS_CPUTIME_ID &&
      clock != CLOCK_THREAD_CPUTIME_ID) {
    const std::int64_t ns = now->tv_nsec + sleptNs.load();
    now->tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    now->tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  return result;
}

int nanosleep(const timespec* duration, timespec* remaining) {
  advance(duration);
  if (remaining != nullptr) *remaining = {};
  return 0;
}

int clock_nanosleep(clockid_t, int flags, const timespec* duration, timespec* remaining) {
  // Only relative sleeps occur in the program; an absolute one would not wait either.
  if ((flags & TIMER_ABSTIME) == 0) advance(duration);
  if (remaining != nullptr) *remaining = {};
  return 0;
}

}  // extern "C"
