/*
 * Runs the simulated drives behind two faces: command() serves the simulator route, and
 * sendCommand() serves the ASPI entry points, dispatching each request block by its command code
 * to the host adapter inquiry, device type, time-out and SCSI execution handlers. Each handler
 * finds the drive under mutex_, fills the block or Outcome, stores the status through an atomic
 * reference and appends a trace line. A command keeps the caller waiting on the scenario clock for
 * the drive's duration, cut at the layer's time-out; with Completion::later, execution finishes on
 * a worker thread while the caller polls a pending status. Every drive shares commandOrder_, so
 * records number commands across all of them.
 */
#include "sim/simulator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "drive/aspi.h"
#include "platform/layer/output_place.h"
#include "platform/layer/trace_lines.h"
#include "romlift/product.h"
#include "scsi/codes.h"
#include "scsi/sense.h"

namespace romlift::sim {

namespace {

// The layer's status byte is read by the caller's polling loop while it changes.
void setStatus(std::uint8_t& field, std::uint8_t status) {
  // An atomic store lets a thread polling the field see either the old or the new status, never a
  // torn write.
  std::atomic_ref<std::uint8_t>(field).store(status);
}

// A drive whose time-out was never set gets the layer's own, long but finite.
constexpr std::uint64_t kDefaultTimeoutMs = 600'000;

// How long the layer lets a command of the drive run before it ends it.
std::uint32_t layerLimitMs(const SimDrive& drive) {
  // Example: 20 half-seconds give 10000 ms and 0 gives 600000 ms, each plus the drive's
  // timeoutOverrunMs, clamped to the 32-bit range.
  const std::uint64_t timeout = drive.timeoutHalfSeconds == 0
                                    ? kDefaultTimeoutMs
                                    : std::uint64_t{drive.timeoutHalfSeconds} * 500;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(timeout + drive.setup().timeoutOverrunMs, 0xFFFFFFFF));
}

}  // namespace

Simulator::Simulator(Scenario scenario, SimClock& clock)
    : scenario_(std::move(scenario)), clock_(clock), trace_(resolvePath(scenario_.trace)) {
  const std::string dump = resolvePath(scenario_.flashDump);
  // A trace file problem takes precedence; the dump folder is checked only when the trace is fine
  // and a dump folder is given.
  if (!trace_.fileProblem().empty()) {
    setupProblem_ = "trace " + resolvePath(scenario_.trace) + ": " + trace_.fileProblem();
  } else if (!dump.empty()) {
    if (const std::string problem = layer::folderProblem(dump); !problem.empty()) {
      setupProblem_ = "flash dump " + dump + ": " + problem;
    }
  }
  // An adapter's position in the scenario becomes its host adapter number, and its drives keep the
  // order of its device list.
  for (std::size_t ha = 0; ha < scenario_.adapters.size(); ++ha) {
    Adapter adapter;
    adapter.setup = scenario_.adapters[ha];
    for (const DeviceSpec& device : adapter.setup.devices) {
      adapter.drives.push_back(
          std::make_unique<SimDrive>(device, static_cast<std::uint8_t>(ha), dump, commandOrder_));
    }
    adapters_.push_back(std::move(adapter));
  }
}

std::string Simulator::resolvePath(const std::string& path) const {
  // Example: "run/trace.log" with base "tests" becomes "tests/run/trace.log", while "/x", "\x" and
  // "C:x" stay as given; an empty path stays empty.
  if (path.empty() || scenario_.baseDirectory.empty()) return path;
  const bool absolute = path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':');
  return absolute ? path : scenario_.baseDirectory + "/" + path;
}

SimDrive* Simulator::drive(std::uint8_t hostAdapter, std::uint8_t target, std::uint8_t lun) {
  // The non-const lookup reuses the const one instead of repeating it.
  return const_cast<SimDrive*>(std::as_const(*this).drive(hostAdapter, target, lun));
}

const SimDrive* Simulator::drive(std::uint8_t hostAdapter, std::uint8_t target,
                                 std::uint8_t lun) const {
  // The first drive on the adapter with that target and LUN wins; an unknown adapter gives null.
  if (hostAdapter >= adapters_.size()) return nullptr;
  for (const auto& drive : adapters_[hostAdapter].drives) {
    if (drive->setup().target == target && drive->setup().lun == lun) return drive.get();
  }
  return nullptr;
}

std::vector<DriveInfo> Simulator::cdDvdDrives() const {
  std::vector<DriveInfo> found;
  // The bound at FFh keeps the adapter number from wrapping when it is narrowed to a byte.
  for (std::size_t ha = 0; ha < adapters_.size() && ha <= 0xFF; ++ha) {
    for (const auto& drive : adapters_[ha].drives) {
      // Only LUN 0 devices of CD-ROM type whose target lies below the adapter's maxTargets count.
      if (drive->setup().lun == 0 && drive->setup().type == aspi::DTYPE_CDROM &&
          drive->setup().target < adapters_[ha].setup.maxTargets) {
        found.push_back({static_cast<std::uint8_t>(ha), drive->setup().target});
      }
    }
  }
  // The result is ordered by adapter, then target, whatever order the scenario lists them in.
  std::sort(found.begin(), found.end(), [](const DriveInfo& a, const DriveInfo& b) {
    return a.hostAdapter != b.hostAdapter ? a.hostAdapter < b.hostAdapter : a.target < b.target;
  });
  return found;
}

bool Simulator::setTimeout(DriveInfo address, std::chrono::seconds timeout) {
  std::lock_guard lock(mutex_);
  SimDrive* found = drive(address.hostAdapter, address.target);
  if (found == nullptr) return false;
  // Seconds become half-seconds, capped before doubling so the product fits 32 bits: 30 s gives
  // 60.
  found->timeoutHalfSeconds =
      static_cast<std::uint32_t>(std::min<std::int64_t>(timeout.count(), 0x7FFFFFFF) * 2);
  return true;
}

Outcome Simulator::command(DriveInfo address, const Command& command) {
  std::unique_lock lock(mutex_);
  SimDrive* target = drive(address.hostAdapter, address.target);
  // An address with no drive gets a default Outcome and leaves no trace line.
  if (target == nullptr) return Outcome{};
  const std::uint64_t arrived = clock_.nowMs();
  DataDirection direction = DataDirection::none;
  if (command.direction == Direction::in) direction = DataDirection::in;
  if (command.direction == Direction::out) direction = DataDirection::out;
  const DriveAnswer answer =
      target->execute(command.cdb, direction,
                      direction == DataDirection::none ? command.data.first(0) : command.data);

  Outcome outcome;
  outcome.sent = true;
  std::uint8_t status = aspi::SS_COMP;
  // A command that outlasts its time-out is ended there, whatever the drive would have
  // answered later.
  std::uint32_t busyMs = answer.durationMs;
  // The time-out is checked first, so a timed-out command reports the host time-out even when the
  // drive also failed.
  const bool timedOut = busyMs > layerLimitMs(*target);
  if (timedOut) {
    busyMs = layerLimitMs(*target);
    status = aspi::SS_ERR;
    outcome.timedOut = true;
    outcome.hostStatus = aspi::HASTAT_TIMEOUT;
  } else if (!answer.ok) {
    status = aspi::SS_ERR;
    outcome.targetStatus = scsi::kCheckCondition;
    const auto sense = scsi::fixedSense({answer.senseKey, answer.asc, answer.ascq});
    std::copy(sense.begin(), sense.end(), outcome.sense.begin());
  } else {
    outcome.good = true;
    // Example: a 96-byte in-buffer that the drive answered with 36 bytes reports 36 received;
    // out-commands and answers without a count report the whole buffer.
    outcome.received = direction == DataDirection::in && answer.delivered
                           ? std::min(*answer.delivered, command.data.size())
                           : command.data.size();
  }
  // The lock is dropped before the wait below, so other callers can reach the simulator while this
  // drive is busy.
  lock.unlock();

  layer::ExecRecord record;
  record.t = arrived;
  // The trace always shows LUN 0, the only LUN this path addresses.
  record.address = {address.hostAdapter, address.target, 0};
  record.cdb = command.cdb;
  record.direction = command.direction;
  record.data = command.data.data();
  record.length = static_cast<std::uint32_t>(command.data.size());
  record.status = status;
  // A successful command is traced with sense key 0.
  auto line = layer::execHead(record, answer.ok ? 0 : answer.senseKey);
  if (timedOut) line["timedOut"] = true;
  // The drive is busy for the command's time; the caller waits meanwhile.
  execBusyMs_ += busyMs;
  clock_.delay(busyMs);
  trace_.append(line.dump());
  return outcome;
}

std::uint32_t Simulator::getSupportInfo() {
  std::lock_guard lock(mutex_);
  const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(adapters_.size(), 255));
  // The low byte is the adapter count, capped at 255, and the scenario's support status sits above
  // it: status 1 with two adapters gives 0x0102.
  const std::uint32_t info = static_cast<std::uint32_t>(scenario_.supportStatus) << 8 | count;
  trace_.append(layer::supportLine(clock_.nowMs(), info).dump());
  return info;
}

std::uint32_t Simulator::sendCommand(void* srb) {
  // A null block is refused before its header is read, and nothing is traced.
  if (srb == nullptr) return aspi::SS_INVALID_SRB;
  auto* header = static_cast<aspi::SRB_Header*>(srb);
  switch (header->SRB_Cmd) {
    case aspi::SC_HA_INQUIRY:
      return haInquiry(srb);
    case aspi::SC_GET_DEV_TYPE:
      return deviceType(srb);
    case aspi::SC_GETSET_TIMEOUTS:
      return setTimeouts(srb);
    case aspi::SC_EXEC_SCSI_CMD:
      return execute(srb);
    default:
      break;
  }
  // Any command code without a handler is marked invalid in the block and traced.
  std::lock_guard lock(mutex_);
  setStatus(header->SRB_Status, aspi::SS_INVALID_CMD);
  trace_.append(layer::unknownLine(clock_.nowMs(), header->SRB_Cmd, aspi::SS_INVALID_CMD).dump());
  return aspi::SS_INVALID_CMD;
}

void Simulator::recordFileDeletion(const std::string& path) {
  std::lock_guard lock(mutex_);
  trace_.append(
      layer::TraceLine{{"t", clock_.nowMs()}, {"req", "delete_file"}, {"path", path}}.dump());
}

std::uint8_t Simulator::haInquiry(void* srb) {
  std::lock_guard lock(mutex_);
  auto* block = static_cast<aspi::SRB_HAInquiry*>(srb);
  const std::uint8_t ha = block->SRB_HaId;
  std::uint8_t status = aspi::SS_INVALID_HA;
  // An existing adapter that does not answer inquiries gives SS_ERR; an adapter number past the
  // list gives SS_INVALID_HA.
  if (ha < adapters_.size() && adapters_[ha].setup.answersInquiry) {
    static constexpr char kManager[] = "ASPI for WIN32";
    static constexpr char kIdentifier[] = ROMLIFT_PRODUCT_NAME " sim";
    block->HA_Count = static_cast<std::uint8_t>(std::min<std::size_t>(adapters_.size(), 255));
    // The adapter reports 7 as its own SCSI ID.
    block->HA_SCSI_ID = 7;
    // The strings are copied without their terminators, into fields the caller supplied.
    std::memcpy(block->HA_ManagerId, kManager, sizeof kManager - 1);
    std::memcpy(block->HA_Identifier, kIdentifier, sizeof kIdentifier - 1);
    // The fourth unique byte carries the adapter's maxTargets.
    block->HA_Unique[3] = adapters_[ha].setup.maxTargets;
    status = aspi::SS_COMP;
  } else if (ha < adapters_.size()) {
    status = aspi::SS_ERR;
  }
  setStatus(block->SRB_Status, status);
  trace_.append(layer::haInquiryLine(clock_.nowMs(), *block, status).dump());
  return status;
}

std::uint8_t Simulator::deviceType(void* srb) {
  std::lock_guard lock(mutex_);
  auto* block = static_cast<aspi::SRB_GDEVBlock*>(srb);
  std::uint8_t status = aspi::SS_INVALID_HA;
  if (block->SRB_HaId < adapters_.size()) {
    SimDrive* found = drive(block->SRB_HaId, block->SRB_Target, block->SRB_Lun);
    status = found != nullptr ? aspi::SS_COMP : aspi::SS_NO_DEVICE;
    // The device type is filled in only when a drive answers at that address.
    if (found != nullptr) block->SRB_DeviceType = found->setup().type;
  }
  setStatus(block->SRB_Status, status);
  trace_.append(layer::devTypeLine(clock_.nowMs(), *block, status).dump());
  return status;
}

std::uint8_t Simulator::setTimeouts(void* srb) {
  std::lock_guard lock(mutex_);
  auto* block = static_cast<aspi::SRB_GetSetTimeouts*>(srb);
  SimDrive* found = drive(block->SRB_HaId, block->SRB_Target, block->SRB_Lun);
  std::uint8_t status = aspi::SS_NO_DEVICE;
  // drive() gives null for an unknown adapter too, so the adapter check must come first to report
  // SS_INVALID_HA rather than SS_NO_DEVICE.
  if (block->SRB_HaId >= adapters_.size()) {
    status = aspi::SS_INVALID_HA;
  } else if (found != nullptr) {
    // The out flag stores the block's half-seconds as the drive's time-out; otherwise the current
    // value is written back into the block.
    if ((block->SRB_Flags & aspi::SRB_DIR_OUT) != 0) {
      found->timeoutHalfSeconds = block->SRB_Timeout;
    } else {
      block->SRB_Timeout = found->timeoutHalfSeconds;
    }
    status = aspi::SS_COMP;
  }
  setStatus(block->SRB_Status, status);
  trace_.append(layer::timeoutsLine(clock_.nowMs(), *block, status).dump());
  return status;
}

std::uint8_t Simulator::execute(void* srb) {
  // The blocks are packed: their fields are read by value, never bound to references.
  auto* block = static_cast<aspi::SRB_ExecSCSICmd*>(srb);
  // Pending is stored before the lock is taken, so a caller already polling sees the request under
  // way.
  setStatus(block->SRB_Status, aspi::SS_PENDING);
  std::unique_lock lock(mutex_);
  const std::uint64_t arrived = clock_.nowMs();
  const std::uint32_t asked = block->SRB_BufLen;
  // The length is capped so the CDB span never runs past the block's 16 bytes; longer lengths are
  // refused below anyway.
  const std::uint8_t cdbLength = std::min<std::uint8_t>(block->SRB_CDBLen, 16);
  DataDirection direction = DataDirection::none;
  if ((block->SRB_Flags & aspi::SRB_DIR_OUT) != 0) direction = DataDirection::out;
  // With both flags set the direction ends as in, but the request is refused below as invalid.
  if ((block->SRB_Flags & aspi::SRB_DIR_IN) != 0) direction = DataDirection::in;
  std::uint8_t status = aspi::SS_COMP;
  DriveAnswer answer;
  SimDrive* target = nullptr;
  const bool bothDirections =
      (block->SRB_Flags & aspi::SRB_DIR_OUT) != 0 && (block->SRB_Flags & aspi::SRB_DIR_IN) != 0;
  if (block->SRB_HaId >= adapters_.size()) {
    status = aspi::SS_INVALID_HA;
  } else if ((target = drive(block->SRB_HaId, block->SRB_Target, block->SRB_Lun)) == nullptr) {
    status = aspi::SS_NO_DEVICE;
  } else if (block->SRB_BufLen > 65536) {
    status = aspi::SS_BUFFER_TO_BIG;
  } else if (bothDirections || block->SRB_CDBLen == 0 || block->SRB_CDBLen > 16 ||
             (block->SRB_BufLen > 0 && block->SRB_BufPointer == nullptr)) {
    status = aspi::SS_INVALID_SRB;
  } else {
    std::span<std::uint8_t> data(block->SRB_BufPointer, asked);
    answer = target->execute(std::span<const std::uint8_t>(block->CDBByte, cdbLength), direction,
                             direction == DataDirection::none ? data.first(0) : data);
    if (!answer.ok) {
      status = aspi::SS_ERR;
      // Fixed-format sense data, as many bytes as asked for and the sense area holds.
      const auto sense = scsi::fixedSense({answer.senseKey, answer.asc, answer.ascq});
      const std::size_t n =
          std::min<std::size_t>({block->SRB_SenseLen, sizeof block->SenseArea, sense.size()});
      std::memcpy(block->SenseArea, sense.data(), n);
      block->SRB_TargStat = 0x02;  // check condition
    } else if (direction == DataDirection::in && answer.delivered) {
      // A layer that knows how much came back says so in the block's length.
      block->SRB_BufLen = static_cast<std::uint32_t>(*answer.delivered);
    }
  }
  // A command that outlasts the layer's time-out is ended by the layer, whatever the drive
  // would have answered later.
  std::uint32_t busyMs = answer.durationMs;
  // A refused request never reached a drive and has no duration, so it can't time out.
  const bool timedOut = target != nullptr && busyMs > layerLimitMs(*target);
  if (timedOut) {
    busyMs = layerLimitMs(*target);
    status = aspi::SS_ERR;
    block->SRB_HaStat = aspi::HASTAT_TIMEOUT;
  }
  lock.unlock();

  // The drive is busy for the command's time; the caller polls meanwhile. A request that ends
  // later takes a millisecond at least, so the caller's first look always finds it pending.
  const bool later = scenario_.completion == Completion::later;
  // Example: a later request whose drive answered in 0 ms still waits 1 ms.
  const std::uint32_t duration = later ? std::max<std::uint32_t>(busyMs, 1) : busyMs;
  execBusyMs_ += duration;
  // The original length is passed apart from the block, whose SRB_BufLen the drive's short answer
  // may have lowered.
  auto line = layer::execLine(arrived, *block, asked, status, answer.ok ? 0 : answer.senseKey);
  if (timedOut) line["timedOut"] = true;
  // The block pointer is kept, so the caller's block must stay valid until its status leaves
  // pending; the status is stored last, after the trace line is written.
  auto finish = [this, block, status, duration, text = line.dump()] {
    clock_.delay(duration);
    trace_.append(text);
    setStatus(block->SRB_Status, status);
  };
  // When no thread can be started, the request finishes on the caller's thread and returns its
  // final status.
  if (later && completeLater(finish)) return aspi::SS_PENDING;
  finish();
  return status;
}

bool Simulator::completeLater(const std::function<void()>& finish) {
  std::lock_guard lock(completionMutex_);
  // The thread of the request before has set its final status; it only has to end.
  completion_.reset();
  completion_ = clock_.startThread(finish);
  // A null thread tells execute() to finish the request itself.
  return completion_ != nullptr;
}

}  // namespace romlift::sim
