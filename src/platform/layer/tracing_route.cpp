#include "platform/layer/tracing_route.h"

#include <algorithm>

#include "platform/layer/trace_lines.h"
#include "scsi/codes.h"

namespace romlift::layer {

namespace {

// The sense bytes the ASPI route asks each drive for, and so what its lines show: a line shows
// the same bytes whichever route carried the command.
constexpr std::size_t kTracedSenseLength = aspi::SENSE_LEN;

std::uint32_t halfSecondsOf(std::chrono::seconds timeout) {
  return static_cast<std::uint32_t>(
      std::min<std::chrono::seconds::rep>(timeout.count(), 0x7FFFFFFF) * 2);
}

}  // namespace

TracingRoute::TracingRoute(Route& inner, System& clock, TraceLog& log,
                           std::chrono::seconds defaultTimeout)
    : inner_(inner), clock_(clock), log_(log), defaultTimeout_(defaultTimeout) {
  timeouts_.fill(defaultTimeout_);
}

void TracingRoute::discover(DriveTable& drives) {
  inner_.discover(drives);
  driveCount_ = std::min<std::uint8_t>(drives.driveCount, kDriveTableSize);
  addresses_ = drives.drives;
  timeouts_.fill(defaultTimeout_);
}

bool TracingRoute::setTimeout(std::uint8_t index, std::chrono::seconds timeout) {
  const bool set = inner_.setTimeout(index, timeout);
  // A time-out of none gives the drive the route's default again, as the ASPI library does.
  if (set && index < driveCount_) {
    timeouts_[index] = timeout.count() > 0 ? timeout : defaultTimeout_;
  }
  return set;
}

Outcome TracingRoute::execute(std::uint8_t index, const Command& command) {
  // A drive the table does not hold is sent nothing: there is nothing to trace.
  if (index >= driveCount_) return inner_.device(index).execute(command);
  const std::uint64_t arrived = clock_.nowMs();
  const Outcome outcome = inner_.device(index).execute(command);

  ExecRecord record;
  record.t = arrived;
  record.address = {addresses_[index].hostAdapter, addresses_[index].target, 0};
  record.cdb = command.cdb;
  record.direction = command.direction;
  record.data = command.data.data();
  record.length = static_cast<std::uint32_t>(command.data.size());
  record.timeoutHalfSeconds = halfSecondsOf(timeouts_[index]);
  record.sent = outcome.sent;
  // As the ASPI library ends a request: completed, or failed on the way or at the drive.
  record.status = outcome.sent && outcome.good ? aspi::SS_COMP : aspi::SS_ERR;
  record.hostStatus = outcome.hostStatus;
  record.targetStatus = outcome.targetStatus;
  if (outcome.targetStatus == scsi::kCheckCondition) {
    record.sense = std::span<const std::uint8_t>(outcome.sense).first(kTracedSenseLength);
  }
  log_.append(execLine(record).dump());
  return outcome;
}

}  // namespace romlift::layer
