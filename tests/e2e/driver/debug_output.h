// What programs write with OutputDebugStringA, read the way a debug-output viewer reads it: a
// shared buffer and two events that the system's OutputDebugStringA looks for by name.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace romlift::e2e {

class DebugOutput {
 public:
  // Starts listening; texts written before this are lost.
  DebugOutput();
  ~DebugOutput();
  DebugOutput(const DebugOutput&) = delete;
  DebugOutput& operator=(const DebugOutput&) = delete;

  // False when the buffer or its events could not be made (then nothing is heard).
  bool listening() const { return view_ != nullptr; }
  // Every text heard from the process so far.
  std::vector<std::string> textsOf(DWORD processId);

 private:
  void listen();

  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::pair<DWORD, std::string>> heard_;
  std::thread thread_;
};

}  // namespace romlift::e2e
