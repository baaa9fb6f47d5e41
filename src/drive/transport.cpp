#include "drive/transport.h"

#include <algorithm>
#include <cstring>

#include "drive/request_wait.h"

namespace romlift {

namespace {

// Write buffer: the standard operation code that gets the long time-out when synchronous.
constexpr std::uint8_t kWriteBufferOpcode = 0x3B;
// TEST UNIT READY is how the updater collects a reloading drive's unit attentions; it is not
// sent again on one.
constexpr std::uint8_t kTestUnitReadyOpcode = 0x00;

// Fixed-format sense data: the sense key in the low bits of byte 2, ASC and ASCQ in 12 and 13.
constexpr std::size_t kSenseKeyByte = 2;
constexpr std::uint8_t kSenseKeyMask = 0x0F;
constexpr std::size_t kAscByte = 12;
constexpr std::size_t kAscqByte = 13;
constexpr std::uint8_t kSenseIllegalRequest = 0x05;
constexpr std::uint8_t kSenseUnitAttention = 0x06;

}  // namespace

Transport::Transport(System& system, FormState& form, const AspiLink& aspi,
                     const DriveTable& drives)
    : system_(system), form_(form), aspi_(aspi), drives_(drives) {}

void Transport::prepareRequest() {
  aspi::SRB_ExecSCSICmd& block = request_.block;
  std::array<std::uint8_t, kSenseSize> kept{};
  std::memcpy(kept.data(), block.SenseArea, kSenseSize);
  block = aspi::SRB_ExecSCSICmd{};
  std::memcpy(block.SenseArea, kept.data(), kSenseSize);

  // An index outside the table leaves the address at 0/0; executeRequest refuses to send it.
  const DriveInfo drive =
      currentDrive < drives_.driveCount ? drives_.drives[currentDrive] : DriveInfo{};
  block.SRB_Cmd = aspi::SC_EXEC_SCSI_CMD;
  block.SRB_HaId = drive.hostAdapter;
  block.SRB_Target = drive.target;
  block.SRB_Lun = 0;
  block.SRB_SenseLen = aspi::SENSE_LEN;
  block.SRB_CDBLen = kCdbLength;
  block.SRB_BufPointer = transferBuffer.data();
  block.SRB_PostProc = nullptr;
}

void Transport::setCommand(Direction direction, std::uint32_t transferLength, const Cdb& cdb) {
  aspi::SRB_ExecSCSICmd& block = request_.block;
  switch (direction) {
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
  block.SRB_BufLen = transferLength;
  std::copy(cdb.begin(), cdb.end(), block.CDBByte);
}

bool Transport::executeRequest() {
  workerFailed = false;
  lastRefusedAsIllegal_ = false;
  // Commands the layer must never see: no layer, a drive index outside the table (it would
  // address whatever device sits at 0/0), or more data than transferBuffer holds.
  // Nor may anything be sent once the layer kept a request it could not abort: it may still
  // write into the block and transferBuffer.
  if (aspi_.sendASPI32Command == nullptr || currentDrive >= drives_.driveCount ||
      request_.block.SRB_BufLen > kTransferBufferSize || layerKeepsRequest_) {
    return false;
  }
  return longOperation ? executeLong() : executeSynchronous();
}

std::optional<std::uint8_t> Transport::sendAndWait(std::uint32_t timeoutSeconds) {
  aspi_.sendASPI32Command(&request_.block);
  const std::uint64_t limitMs = std::uint64_t{timeoutSeconds} * 1000 + kLayerTimeoutMarginMs;
  const std::optional<std::uint8_t> status =
      waitWhilePending(system_, request_.block.SRB_Status, limitMs);
  if (!status) abortRequest();
  return status;
}

void Transport::abortRequest() {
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

bool Transport::executeSynchronous() {
  std::uint32_t timeoutSeconds = commandTimeout;
  if (firstCommand) {
    firstCommand = false;
    timeoutSeconds = kFirstCommandTimeout;
    setAspiTimeout(kFirstCommandTimeout);
  } else if (request_.block.CDBByte[0] == kWriteBufferOpcode) {
    setAspiTimeout(commandTimeout);
  }
  aspi::SRB_ExecSCSICmd& block = request_.block;
  for (int sent = 0;; ++sent) {
    const std::optional<std::uint8_t> status = sendAndWait(timeoutSeconds);
    form_.processMessages();
    // A request the layer did not complete in time failed without sense data of its own.
    if (!status) return false;
    std::memcpy(sense.data(), block.SenseArea, kSenseSize);
    if (*status == aspi::SS_COMP) return true;
    const bool checkCondition =
        block.SRB_HaStat == aspi::HASTAT_OK && block.SRB_TargStat == aspi::STATUS_CHKCOND;
    const std::uint8_t senseKey = sense[kSenseKeyByte] & kSenseKeyMask;
    lastRefusedAsIllegal_ = checkCondition && senseKey == kSenseIllegalRequest;
    if (!checkCondition || senseKey != kSenseUnitAttention ||
        block.CDBByte[0] == kTestUnitReadyOpcode || sent == kUnitAttentionRetries) {
      return false;
    }
    unitAttentions_.push_back({currentDrive, request_.cdb(), sense[kAscByte], sense[kAscqByte]});
    // The same command once more, with nothing of the refused one left in its answer.
    block.SRB_Status = aspi::SS_PENDING;
    block.SRB_HaStat = aspi::HASTAT_OK;
    block.SRB_TargStat = 0;
    if ((block.SRB_Flags & aspi::SRB_DIR_IN) != 0) {
      std::fill_n(transferBuffer.begin(), block.SRB_BufLen, std::uint8_t{0});
    }
  }
}

bool Transport::executeLong() {
  setAspiTimeout(commandTimeout);
  form_.setStatusText(kStatusUpdate);
  // The worker owns the request block until it ends; it leaves `sense` alone.
  std::unique_ptr<WorkerThread> worker = system_.startThread([this] {
    if (sendAndWait(commandTimeout) != aspi::SS_COMP) workerFailed = true;
  });
  if (!worker) return false;

  std::uint32_t waitedSeconds = 0;
  while (!worker->waitFor(kWaitSliceMs)) {
    const int position = form_.content().progressPosition;
    if (position < form_.content().progressMaximum) {
      form_.setProgressPosition(position + 1);
      form_.setStatusText(kStatusLongWait);
    } else {
      form_.setProgressPosition(form_.content().progressMinimum);
    }
    ++waitedSeconds;
    form_.processMessages();
  }
  worker.reset();

  form_.setStatusText(kStatusReload);
  form_.setProgressEnabled(false);
  if (waitedSeconds > commandTimeout) {
    if (messageBox_) {
      messageBox_(kTimeOutText, kTimeOutCaption, kMbOk);
    } else {
      form_.messageBox(kTimeOutText, kTimeOutCaption, kMbOk);
    }
    return false;
  }
  return !workerFailed;
}

bool Transport::setAspiTimeout(std::uint32_t seconds) {
  aspi::SRB_GetSetTimeouts block{};
  block.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  block.SRB_Flags = aspi::SRB_DIR_OUT;  // "set"
  block.SRB_HaId = request_.block.SRB_HaId;
  block.SRB_Target = request_.block.SRB_Target;
  block.SRB_Lun = request_.block.SRB_Lun;
  block.SRB_Timeout = seconds * 2;  // the layer counts half-seconds
  aspi_.sendASPI32Command(&block);
  if (block.SRB_Status == aspi::SS_COMP) return true;
  form_.setStatusText(kStatusTimeoutFail);
  return false;
}

}  // namespace romlift
