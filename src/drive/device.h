// The device seam: one drive is a Device that carries one Command at a time and says how it
// went. A command owns nothing: the caller owns the bytes it sends or receives, and each
// outcome says what came back, so no answer is ever read from a buffer another command filled.
// Which route answers (the ASPI library, the system's own pass-through, the simulator) is not
// known above this seam (drive/route.h).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "scsi/codes.h"
#include "scsi/sense.h"

namespace romlift {

enum class Direction : std::uint8_t { none, in, out };

// Every command block the updater sends is 12 bytes long.
inline constexpr std::uint8_t kCdbLength = 12;
using Cdb = std::array<std::uint8_t, kCdbLength>;

// Sense data as the drive returns it, in either format: as much as the system's pass-through
// carries (the ASPI request block holds 16 of it).
inline constexpr std::size_t kSenseSize = 32;
using Sense = std::array<std::uint8_t, kSenseSize>;

// The most one command moves.
inline constexpr std::size_t kMaxTransferLength = 65536;

struct Command {
  Cdb cdb{};
  Direction direction = Direction::none;
  // In: the drive's bytes land here; out: the bytes sent. Its size is the transfer length.
  std::span<std::uint8_t> data;
  std::chrono::seconds timeout{0};
  // The command runs while the window shows the long wait: from programming until the drive
  // is back, a command may take minutes.
  bool longWait = false;

  // The command writes to the drive (its information, its buffer, its flash).
  bool changesDrive() const { return scsi::changesDrive(cdb); }
};

struct Outcome {
  bool sent = false;      // the command reached the route; false when it was refused unsent
  bool good = false;      // the drive completed it
  bool timedOut = false;  // it did not end within its time-out
  std::uint8_t hostStatus = 0;
  std::uint8_t targetStatus = 0;  // the drive's SCSI status byte
  Sense sense{};                  // filled when the drive answered CHECK CONDITION
  // How many bytes of an in-command really came back; a route that cannot tell gives the
  // whole transfer length of a completed command.
  std::size_t received = 0;

  static constexpr std::uint8_t kHostOk = 0x00;

  // Key, ASC and ASCQ of the sense data, in whichever format the drive gave it.
  std::optional<scsi::SenseFacts> senseFacts() const { return scsi::decodeSense(sense); }
  // The drive itself refused the command (CHECK CONDITION with this sense key); a failure on
  // the way (a time-out, a bus error) says nothing of what the drive is.
  bool refusedWith(std::uint8_t key) const {
    const std::optional<scsi::SenseFacts> facts = senseFacts();
    return sent && !good && !timedOut && hostStatus == kHostOk &&
           targetStatus == scsi::kCheckCondition && facts && facts->key == key;
  }
  bool illegalRequest() const { return refusedWith(scsi::kIllegalRequest); }
  bool unitAttention() const { return refusedWith(scsi::kUnitAttention); }
};

class Device {
 public:
  virtual ~Device() = default;
  virtual Outcome execute(const Command& command) = 0;
};

// The drives of a run, by their place in the drive table.
class Devices {
 public:
  virtual ~Devices() = default;
  virtual Device& device(std::uint8_t index) = 0;
};

// What the program shows while commands run. A route tells it; the window or the console
// turns it into what the user sees.
class CommandWatch {
 public:
  virtual ~CommandWatch() = default;
  // A synchronous command ended: the window answers its pending messages once.
  virtual void commandEnded() = 0;
  // A long-wait command was handed to its worker, has waited one more second, ended.
  virtual void longWaitStarted() = 0;
  virtual void longWaitSecond() = 0;
  virtual void longWaitEnded(bool timedOut) = 0;
  // The route could not give the drive the command's time-out.
  virtual void timeoutNotSet() = 0;
  // A command that changes drive `drive` is about to be sent.
  virtual void changeStarting(std::uint8_t drive) { static_cast<void>(drive); }
};

}  // namespace romlift
