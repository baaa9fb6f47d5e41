/*
 * Collects what processes write with OutputDebugStringA by taking the listener's side of the
 * named-buffer handshake. The constructor creates the events and the shared buffer. A background
 * thread copies each message, tagged with its writer's process id, into heard_. textsOf filters
 * that list under the mutex.
 */
#include "debug_output.h"

#include <cstring>

namespace romlift::e2e {
namespace {

// The buffer: the writer's process id, then its text, NUL-terminated.
constexpr DWORD kBufferSize = 4096;

}  // namespace

DebugOutput::DebugOutput() {
  bufferReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY");
  dataReady_ = CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY");
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                "DBWIN_BUFFER");
  // When any handle could not be made, no thread starts and view_ stays null, so listening()
  // answers false.
  if (bufferReady_ == nullptr || dataReady_ == nullptr || mapping_ == nullptr) return;
  view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
  if (view_ == nullptr) return;
  thread_ = std::thread([this] { listen(); });
}

DebugOutput::~DebugOutput() {
  stop_ = true;
  // The thread reads through view_, so it must be joined before the view is unmapped below.
  if (thread_.joinable()) thread_.join();
  if (view_ != nullptr) UnmapViewOfFile(view_);
  for (HANDLE handle : {mapping_, dataReady_, bufferReady_}) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

void DebugOutput::listen() {
  // A writer waits for this event before filling the buffer, so it is signalled once to let the
  // first message in, and again after each copy.
  SetEvent(bufferReady_);
  while (!stop_) {
    // The 100 ms timeout lets the loop notice stop_ within about that long.
    if (WaitForSingleObject(dataReady_, 100) != WAIT_OBJECT_0) continue;
    DWORD processId = 0;
    std::memcpy(&processId, view_, sizeof processId);
    const char* text = view_ + sizeof processId;
    // strnlen bounds the read to the 4092 bytes after the id, in case the text has no NUL.
    const std::string heard(text, strnlen(text, kBufferSize - sizeof processId));
    {
      std::lock_guard lock(mutex_);
      heard_.emplace_back(processId, heard);
    }
    SetEvent(bufferReady_);
  }
}

std::vector<std::string> DebugOutput::textsOf(DWORD processId) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& [id, text] : heard_) {
    if (id == processId) texts.push_back(text);
  }
  return texts;
}

}  // namespace romlift::e2e
