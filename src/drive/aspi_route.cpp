#include "drive/aspi_route.h"

#include <algorithm>
#include <cstring>

#include "drive/request_wait.h"

namespace romlift {

namespace {

static_assert(kSenseSize >= sizeof aspi::SRB_ExecSCSICmd{}.SenseArea,
              "an outcome holds all the sense a request block brings");

}  // namespace

AspiRoute::AspiRoute(System& system, const DriveTable& drives, AspiInterposer* trace)
    : system_(system), table_(drives), trace_(trace) {}

// A route that ends without being released (an error escaping the run) still lets go of the
// library.
AspiRoute::~AspiRoute() {
  AspiRoute::release();
}

void AspiRoute::discover(DriveTable& drives) {
  discoverDrives(system_, aspi_, drives, trace_);
}

void AspiRoute::release() {
  releaseAspiLibrary(system_, aspi_);
}

void AspiRoute::prepare(std::uint8_t drive, const Command& command) {
  aspi::SRB_ExecSCSICmd& block = request_.block;
  std::array<std::uint8_t, sizeof block.SenseArea> kept{};
  std::memcpy(kept.data(), block.SenseArea, kept.size());
  block = aspi::SRB_ExecSCSICmd{};
  std::memcpy(block.SenseArea, kept.data(), kept.size());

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

Outcome AspiRoute::execute(std::uint8_t drive, const Command& command) {
  // Commands the layer must never see: no layer, a drive outside the table (it would address
  // whatever device sits at 0/0), or more data than one command moves. Nor may anything be
  // sent once the layer kept a request it could not abort: it may still write into the block
  // and the data of that request.
  if (aspi_.sendASPI32Command == nullptr || drive >= table_.driveCount ||
      command.data.size() > kMaxTransferLength || layerKeepsRequest_) {
    return Outcome{};
  }
  prepare(drive, command);
  const std::optional<std::uint8_t> status =
      sendAndWait(static_cast<std::uint32_t>(command.timeout.count()));
  // A request the layer did not complete in time failed without sense data of its own.
  if (!status) {
    Outcome outcome;
    outcome.sent = true;
    outcome.timedOut = true;
    return outcome;
  }
  return outcomeOfBlock(*status, command);
}

std::optional<std::uint8_t> AspiRoute::sendAndWait(std::uint32_t timeoutSeconds) {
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

void AspiRoute::abortRequest() {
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

Outcome AspiRoute::outcomeOfBlock(std::uint8_t status, const Command& command) const {
  const aspi::SRB_ExecSCSICmd& block = request_.block;
  Outcome outcome;
  outcome.sent = true;
  outcome.good = status == aspi::SS_COMP;
  outcome.hostStatus = block.SRB_HaStat;
  outcome.targetStatus = block.SRB_TargStat;
  // The sense area keeps what an earlier command left: only a command the drive itself failed
  // has sense of its own.
  if (!outcome.good && outcome.hostStatus == Outcome::kHostOk) {
    std::memcpy(outcome.sense.data(), block.SenseArea, sizeof block.SenseArea);
  }
  // A layer that knows how many bytes came back leaves that count in the block's length; one
  // that does not leaves the length asked for.
  outcome.received =
      outcome.good ? std::min<std::size_t>(block.SRB_BufLen, command.data.size()) : 0;
  return outcome;
}

bool AspiRoute::setTimeout(std::uint8_t index, std::chrono::seconds timeout) {
  if (aspi_.sendASPI32Command == nullptr || index >= table_.driveCount || layerKeepsRequest_) {
    return false;
  }
  const DriveInfo address = table_.drives[index];
  aspi::SRB_GetSetTimeouts block{};
  block.SRB_Cmd = aspi::SC_GETSET_TIMEOUTS;
  block.SRB_Flags = aspi::SRB_DIR_OUT;  // "set"
  block.SRB_HaId = address.hostAdapter;
  block.SRB_Target = address.target;
  block.SRB_Lun = 0;
  block.SRB_Timeout =
      static_cast<std::uint32_t>(timeout.count()) * 2;  // the layer counts half-seconds
  aspi_.sendASPI32Command(&block);
  return block.SRB_Status == aspi::SS_COMP;
}

}  // namespace romlift
