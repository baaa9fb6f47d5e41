// One simulated drive: answers the standard commands (INQUIRY, TEST UNIT READY, WRITE BUFFER)
// and, when the scenario says so, the maker's vendor family (F3h), the way the drives the
// updater serves do.
//
// Flash memory is kept in areas, one per way of programming, since the same drive addresses
// are programmed with different option or control bytes for different parts of the flash:
//   "pf-OO"   PROGRAM FLASH with option byte OO (what UPLOAD BLOCK staged),
//   "wb05-CC" WRITE BUFFER mode 05h with control byte CC (download and save),
//   "wb07-CC" WRITE BUFFER mode 06h blocks saved by mode 07h with control byte CC.
// Each area holds the bytes from address 0 up to the highest one programmed; bytes never
// programmed read FFh. With a dump folder, area A of the drive at adapter H, target T is
// written to the file "haH-tT-A.bin" there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/scenario.h"

namespace romlift::sim {

enum class DataDirection : std::uint8_t { none, in, out };

// Drives take up to 2 MiB at a command's drive address or offset.
inline constexpr std::size_t kFlashSize = 0x200000;

// Sense keys the drives report.
inline constexpr std::uint8_t kSenseNotReady = 0x02;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;
inline constexpr std::uint8_t kSenseUnitAttention = 0x06;

struct DriveAnswer {
  bool ok = true;
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;  // additional sense code
  std::uint8_t ascq = 0;
  std::uint32_t durationMs = 0;
  // Bytes of an in-command's answer that reached the caller: all asked for, unless the drive
  // answered short.
  std::optional<std::size_t> delivered;
};

// One command as the drive took and answered it: what a test's oracle reads of the run.
struct CommandRecord {
  std::vector<std::uint8_t> cdb;
  DataDirection direction = DataDirection::none;
  std::size_t length = 0;  // the transfer length asked for
  bool ok = false;
  std::uint8_t senseKey = 0;
  std::vector<std::uint8_t> dataIn;   // the bytes of an in-command that reached the caller
  std::vector<std::uint8_t> dataOut;  // the bytes the caller sent
  // The drive became another drive (IdentityChange) right before this command.
  bool identityChangedBefore = false;
  std::uint64_t order = 0;  // its place among the commands of every drive of the simulator
};

class SimDrive {
 public:
  // `commandOrder`, shared by the drives of one simulator, numbers the commands of all of them
  // in the order they arrived, for the record.
  SimDrive(DeviceSpec setup, std::uint8_t hostAdapter, std::string dumpFolder,
           std::uint64_t& commandOrder);
  ~SimDrive();
  SimDrive(const SimDrive&) = delete;
  SimDrive& operator=(const SimDrive&) = delete;

  // Runs one command. `data` is the transfer: what the host sends (out), or where the answer
  // goes (in), never written beyond its end.
  DriveAnswer execute(std::span<const std::uint8_t> cdb, DataDirection direction,
                      std::span<std::uint8_t> data);

  const DeviceSpec& setup() const { return setup_; }
  // ASPI command time-out last set for this drive, in half-seconds (0: never set).
  std::uint32_t timeoutHalfSeconds = 0;

  // The programmed areas by name; the dump files are written from these.
  const std::map<std::string, std::vector<std::uint8_t>>& flash() const { return flash_; }
  const std::string& revision() const { return revision_; }
  // Every command the drive received, in order, once keepRecord() was called.
  void keepRecord() { recording_ = true; }
  const std::vector<CommandRecord>& record() const { return record_; }
  // Where a scenario's signal goes instead of the process (a test that stands in for the
  // console's handlers), with the command's place in the record; empty: raised in the process.
  std::function<void(int signal, std::uint64_t order)> signalHook;
  int programmings() const { return programmings_; }
  // Writes the areas changed since the last call to the dump folder.
  void writeDump();

 private:
  DriveAnswer answer(std::span<const std::uint8_t> cdb, DataDirection direction,
                     std::span<std::uint8_t> data);
  DriveAnswer inquiry(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data);
  DriveAnswer testUnitReady();
  DriveAnswer writeBuffer(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data);
  DriveAnswer vendor(std::span<const std::uint8_t> cdb, DataDirection direction,
                     std::span<std::uint8_t> data);
  // Data taken in but not yet programmed: the bytes and which of them were sent.
  struct Staging {
    std::vector<std::uint8_t> bytes;
    std::vector<bool> sent;
    std::size_t low = kFlashSize;  // the range that holds sent bytes
    std::size_t high = 0;
    void store(std::size_t address, std::span<const std::uint8_t> data);
  };

  const FaultSpec* matchFault(std::span<const std::uint8_t> cdb);
  // Programs the sent bytes of `staged` into `area` and empties the staging.
  void program(const std::string& area, Staging& staged);
  // Programs `data` at `address` of `area` at once.
  void program(const std::string& area, std::size_t address, std::span<const std::uint8_t> data);
  std::vector<std::uint8_t>& areaMemory(const std::string& area, std::size_t end);
  // What every programming does to the drive: it reloads, reports unit attention, and then
  // answers with its new revision.
  void reloadAfterProgramming();
  std::vector<std::uint8_t>& infoBlock(std::uint16_t number);

  DeviceSpec setup_;
  std::uint8_t hostAdapter_;
  std::string dumpFolder_;
  std::string revision_;
  std::vector<std::uint32_t> faultHits_;
  std::uint32_t readyFailuresLeft_ = 0;
  std::uint32_t inquiryFailuresLeft_ = 0;
  int programmings_ = 0;
  Staging uploadStaging_;    // UPLOAD BLOCK, until PROGRAM FLASH
  Staging downloadStaging_;  // WRITE BUFFER mode 06h, until mode 07h
  std::map<std::uint16_t, std::vector<std::uint8_t>> infoBlocks_;
  std::map<std::string, std::vector<std::uint8_t>> flash_;
  std::map<std::string, bool> dirty_;
  std::uint64_t& commandOrder_;
  bool recording_ = false;
  std::vector<CommandRecord> record_;
  std::uint32_t inquiriesAnswered_ = 0;
  bool identityChanged_ = false;
};

}  // namespace romlift::sim
