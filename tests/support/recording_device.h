// A device for the tests of commands and procedures: it keeps every command it is given (its
// bytes, direction, the data sent or the room given for an answer, time-out and wait) and
// answers each from a script, so a test reads commands and outcomes rather than any route's
// request blocks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "drive/device.h"

namespace romlift::test {

class RecordingDevice final : public Device {
 public:
  struct Sent {
    Cdb cdb{};
    Direction direction = Direction::none;
    std::size_t length = 0;
    std::vector<std::uint8_t> bytesOut;  // what a data-out command sent
    std::chrono::seconds timeout{0};
    bool longWait = false;

    // The command block in hex, as traces give it.
    std::string cdbHex() const {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      std::string text;
      for (const std::uint8_t byte : cdb) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
      }
      return text;
    }
  };

  // What the drive answers: the bytes it brings back for a data-in command (as many of them as
  // fit) and its outcome. The default completes every command, filling nothing.
  struct Answer {
    Outcome outcome = completed();
    std::vector<std::uint8_t> bytes;
    // Counts the bytes brought back rather than the room given.
    bool countBytes = false;
  };
  std::function<Answer(const Sent&)> answer = [](const Sent&) { return Answer{}; };

  static Outcome completed() {
    Outcome outcome;
    outcome.sent = true;
    outcome.good = true;
    return outcome;
  }

  Outcome execute(const Command& command) override {
    Sent sent{command.cdb, command.direction, command.data.size(),
              {},          command.timeout,   command.longWait};
    if (command.direction == Direction::out) {
      sent.bytesOut.assign(command.data.begin(), command.data.end());
    }
    log.push_back(sent);
    Answer given = answer(sent);
    const std::size_t copied = std::min(given.bytes.size(), command.data.size());
    if (command.direction == Direction::in) {
      std::copy_n(given.bytes.begin(), copied, command.data.begin());
    }
    if (given.outcome.good) {
      given.outcome.received = given.countBytes ? copied : command.data.size();
    }
    return given.outcome;
  }

  std::vector<Sent> log;
};

}  // namespace romlift::test
