#include "drive/aspi_devices.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "drive/request_wait.h"
#include "scsi/codes.h"

namespace romlift {

namespace {

// A drive index no table reaches: its device refuses every command.
constexpr std::uint8_t kNoDrive = 0xFF;

std::uint32_t secondsOf(const Command& command) {
  return static_cast<std::uint32_t>(command.timeout.count());
}

}  // namespace

AspiDevices::AspiDevices(System& system, const AspiLink& aspi, const DriveTable& drives,
                         CommandWatch& watch)
    : system_(system), aspi_(aspi), table_(drives), watch_(watch) {
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    drives_[i].attach(*this, static_cast<std::uint8_t>(i));
  }
  absent_.attach(*this, kNoDrive);
}

void AspiDevices::prepare(std::uint8_t drive, const Command& command) {
  aspi::SRB_ExecSCSICmd& block = request_.block;
  std::array<std::uint8_t, kSenseSize> kept{};
  std::memcpy(kept.data(), block.SenseArea, kSenseSize);
  block = aspi::SRB_ExecSCSICmd{};
  std::memcpy(block.SenseArea, kept.data(), kSenseSize);

  const DriveInfo address = table_.drives[drive];
  block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.SRB_HaId = address.hostAdapter;
  block.SRB_Target = address.target;
  block.SRB_Lun = 0;
  block.SRB_SenseLen = aspi::SENSE_LEN;
  block.SRB_CDBLen = kCdbLength;
  block.SRB_BufPointer = command.data.data();
  block.SRB_BufLen = static_cast<std::uint32_t>(command.data.size());
  block.SRB_PostProc = nullptr;
  switch (command.direction) {
    case Direction::none:
      block.SRB_Flags = 0;
      break;
    case Direction::in:
      block.SRB_Flags = aspi::SRB_DIR_IN;
      break;
    case Direction::out:
      block.SRB_Flags = aspi::SRB_DIR_OUT;
      break;
  }
  std::copy(command.cdb.begin(), command.cdb.end(), block.CDBByte);
}

Outcome AspiDevices::execute(std::uint8_t drive, const Command& command) {
  // Commands the layer must never see: no layer, a drive outside the table (it would address
  // whatever device sits at 0/0), or more data than one command moves. Nor may anything be
  // sent once the layer kept a request it could not abort: it may still write into the block
  // and the data of that request.
  if (aspi_.sendASPI32Command == nullptr || drive >= table_.driveCount ||
      command.data.size() > kMaxTransferLength || layerKeepsRequest_) {
    return Outcome{};
  }
  // What a command reads starts from zeros: a drive that sends less leaves zeros, which no
  // answer takes for data.
  if (command.direction == Direction::in) {
    std::fill(command.data.begin(), command.data.end(), std::uint8_t{0});
  }
  if (command.changesDrive()) watch_.changeStarting(drive);
  prepare(drive, command);
  return command.longWait ? executeLong(command) : executeSynchronous(drive, command);
}

std::optional<std::uint8_t> AspiDevices::sendAndWait(std::uint32_t timeoutSeconds) {
  aspi_.sendASPI32Command(&request_.block);
  const std::uint64_t limitMs = std::uint64_t{timeoutSeconds} * 1000 + kLayerTimeoutMarginMs;
  // The kind of a command: its operation code and the byte after it.
  const auto kind =
      static_cast<std::uint16_t>(request_.block.CDBByte[0] << 8 | request_.block.CDBByte[1]);
  const std::optional<std::uint8_t> status =
      waiter_.waitWhilePending(request_.block.SRB_Status, limitMs, kind);
  if (!status) abortRequest();
  return status;
}

void AspiDevices::abortRequest() {
  aspi::SRB_Abort abort{};
  abort.SRB_Cmd = aspi::SC_ABORT_SRB;
  abort.SRB_HaId = request_.block.SRB_HaId;
  abort.SRB_ToAbort = &request_.block;
  aspi_.sendASPI32Command(&abort);
  // Only a request that has left SS_PENDING is done with; otherwise the layer keeps the block.
  if (!waitWhilePending(system_, request_.block.SRB_Status, kAbortGraceMs)) {
    layerKeepsRequest_ = true;
  }
}

Outcome AspiDevices::outcomeOfBlock(std::uint8_t status, const Command& command) const {
  const aspi::SRB_ExecSCSICmd& block = request_.block;
  Outcome outcome;
  outcome.sent = true;
  outcome.good = status == aspi::SS_COMP;
  outcome.hostStatus = block.SRB_HaStat;
  outcome.targetStatus = block.SRB_TargStat;
  // The sense area keeps what an earlier command left: only a command the drive itself failed
  // has sense of its own.
  if (!outcome.good && outcome.hostStatus == Outcome::kHostOk) {
    std::memcpy(outcome.sense.data(), block.SenseArea, kSenseSize);
  }
  // A layer that knows how many bytes came back leaves that count in the block's length; one
  // that does not leaves the length asked for.
  outcome.received =
      outcome.good ? std::min<std::size_t>(block.SRB_BufLen, command.data.size()) : 0;
  return outcome;
}

Outcome AspiDevices::executeSynchronous(std::uint8_t drive, const Command& command) {
  std::uint32_t timeoutSeconds = secondsOf(command);
  if (firstCommand_) {
    firstCommand_ = false;
    timeoutSeconds = kFirstCommandTimeout;
    setAspiTimeout(kFirstCommandTimeout);
  } else if (command.cdb[0] == scsi::kWriteBuffer) {
    // WRITE BUFFER gets its own, long time-out even when synchronous.
    setAspiTimeout(timeoutSeconds);
  }
  aspi::SRB_ExecSCSICmd& block = request_.block;
  for (int sent = 0;; ++sent) {
    const std::optional<std::uint8_t> status = sendAndWait(timeoutSeconds);
    watch_.commandEnded();
    // A request the layer did not complete in time failed without sense data of its own.
    if (!status) {
      Outcome outcome;
      outcome.sent = true;
      outcome.timedOut = true;
      lastCommandSense_ = outcome.sense;
      return outcome;
    }
    std::memcpy(lastSense_.data(), block.SenseArea, kSenseSize);
    const Outcome outcome = outcomeOfBlock(*status, command);
    lastCommandSense_ = outcome.sense;
    // TEST UNIT READY is how the updater collects a reloading drive's unit attentions; it is
    // not sent again on one.
    if (!outcome.unitAttention() || command.cdb[0] == scsi::kTestUnitReady ||
        sent == kUnitAttentionRetries) {
      return outcome;
    }
    const scsi::SenseFacts why = outcome.senseFacts().value_or(scsi::SenseFacts{});
    unitAttentions_.push_back({drive, command.cdb, why.asc, why.ascq});
    // The same command once more, with nothing of the refused one left in its answer.
    block.SRB_Status = aspi::SS_PENDING;
    block.SRB_HaStat = aspi::HASTAT_OK;
    block.SRB_TargStat = 0;
    if (command.direction == Direction::in) {
      std::fill(command.data.begin(), command.data.end(), std::uint8_t{0});
    }
  }
}

Outcome AspiDevices::executeLong(const Command& command) {
  const std::uint32_t timeoutSeconds = secondsOf(command);
  setAspiTimeout(timeoutSeconds);
  watch_.longWaitStarted();
  // The worker owns the request block until it ends.
  std::optional<std::uint8_t> status;
  std::unique_ptr<WorkerThread> worker = system_.startThread(
      [this, &status, timeoutSeconds] { status = sendAndWait(timeoutSeconds); });
  if (!worker) return Outcome{};

  std::uint32_t waitedSeconds = 0;
  while (!worker->waitFor(kWaitSliceMs)) {
    watch_.longWaitSecond();
    ++waitedSeconds;
  }
  worker.reset();

  const bool timedOut = waitedSeconds > timeoutSeconds;
  watch_.longWaitEnded(timedOut);
  if (timedOut || !status) {
    Outcome outcome;
    outcome.sent = true;
    outcome.timedOut = true;
    lastCommandSense_ = outcome.sense;
    return outcome;
  }
  const Outcome outcome = outcomeOfBlock(*status, command);
  lastCommandSense_ = outcome.sense;
  return outcome;
}

void AspiDevices::setAspiTimeout(std::uint32_t seconds) {
  aspi::SRB_GetSetTimeouts block{};
  block.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  block.SRB_Flags = aspi::SRB_DIR_OUT;  // "set"
  block.SRB_HaId = request_.block.SRB_HaId;
  block.SRB_Target = request_.block.SRB_Target;
  block.SRB_Lun = request_.block.SRB_Lun;
  block.SRB_Timeout = seconds * 2;  // the layer counts half-seconds
  aspi_.sendASPI32Command(&block);
  if (block.SRB_Status != aspi::SS_COMP) watch_.timeoutNotSet();
}

}  // namespace romlift
