#include "platform/layer/request_tracer.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/layer/trace_lines.h"
#include "scsi/codes.h"

namespace romlift::layer {

namespace {

// A layer may still be working when a command's time-out has passed; the trace waits this much
// longer before it records the request as pending and lets the caller wait on.
constexpr std::uint64_t kCompletionGraceMs = 5000;

std::uint8_t readStatus(std::uint8_t& status) {
  return std::atomic_ref<std::uint8_t>(status).load();
}

// The sense bytes of a check condition: as many as were asked for and the block holds.
std::span<const std::uint8_t> senseOf(const aspi::SRB_ExecSCSICmd& block, std::uint8_t status) {
  if (status != aspi::SS_ERR || block.SRB_TargStat != scsi::kCheckCondition) return {};
  return std::span(block.SenseArea,
                   std::min<std::size_t>(block.SRB_SenseLen, sizeof block.SenseArea));
}

}  // namespace

RequestTracer::RequestTracer(System& clock, TraceLog& log) : clock_(clock), log_(log) {}

void RequestTracer::attach(aspi::GetASPI32SupportInfoFn librarySupportInfo,
                           aspi::SendASPI32CommandFn librarySendCommand) {
  innerSupportInfo_ = librarySupportInfo;
  innerSendCommand_ = librarySendCommand;
}

std::uint32_t RequestTracer::supportInfo() {
  const std::uint64_t t = clock_.nowMs();
  const std::uint32_t info = innerSupportInfo_ != nullptr ? innerSupportInfo_() : 0;
  log_.append(supportLine(t, info).dump());
  return info;
}

std::uint32_t RequestTracer::sendCommand(void* srb) {
  if (innerSendCommand_ == nullptr) return aspi::SS_INVALID_HA;
  // Nothing to record of a missing block; the layer answers it.
  if (srb == nullptr) return innerSendCommand_(srb);
  const std::uint64_t t = clock_.nowMs();
  const std::uint8_t command = static_cast<aspi::SRB_Header*>(srb)->SRB_Cmd;
  // What an exec request asked to move, before the layer lowers it to what came back.
  const std::uint32_t asked =
      command == aspi::SC_EXEC_SCSI_CMD ? static_cast<aspi::SRB_ExecSCSICmd*>(srb)->SRB_BufLen : 0;
  const std::uint32_t answer = innerSendCommand_(srb);
  const auto status = static_cast<std::uint8_t>(answer);
  switch (command) {
    case aspi::SC_HA_INQUIRY:
      log_.append(haInquiryLine(t, *static_cast<aspi::SRB_HAInquiry*>(srb), status).dump());
      break;
    case aspi::SC_GET_DEV_TYPE:
      log_.append(devTypeLine(t, *static_cast<aspi::SRB_GDEVBlock*>(srb), status).dump());
      break;
    case aspi::SC_GETSET_TIMEOUTS: {
      const auto& block = *static_cast<aspi::SRB_GetSetTimeouts*>(srb);
      if (status == aspi::SS_COMP && (block.SRB_Flags & aspi::SRB_DIR_OUT) != 0) {
        timeouts_.set({block.SRB_HaId, block.SRB_Target, block.SRB_Lun}, block.SRB_Timeout);
      }
      log_.append(timeoutsLine(t, block, status).dump());
      break;
    }
    case aspi::SC_EXEC_SCSI_CMD: {
      auto& block = *static_cast<aspi::SRB_ExecSCSICmd*>(srb);
      const std::uint8_t final = status == aspi::SS_PENDING ? waitForCompletion(block) : status;
      recordExec(t, block, asked, final);
      // The caller reads the final status from the block; a request still pending stays so.
      return final;
    }
    default:
      log_.append(unknownLine(t, command, status).dump());
      break;
  }
  return answer;
}

std::uint8_t RequestTracer::waitForCompletion(aspi::SRB_ExecSCSICmd& block) {
  // The trace is written once the block holds the answer, while the caller still waits in
  // this call, so the block is never read after the caller has taken it back.
  const std::uint64_t limit =
      clock_.nowMs() + timeouts_.milliseconds({block.SRB_HaId, block.SRB_Target, block.SRB_Lun}) +
      kCompletionGraceMs;
  std::uint8_t status = readStatus(block.SRB_Status);
  while (status == aspi::SS_PENDING && clock_.nowMs() < limit) {
    // On the run's clock, so that a simulated layer on virtual time gets its time to finish.
    clock_.sleepMs(1);
    status = readStatus(block.SRB_Status);
  }
  return status;
}

void RequestTracer::recordExec(std::uint64_t arrived, const aspi::SRB_ExecSCSICmd& block,
                               std::uint32_t asked, std::uint8_t status) {
  ExecRecord record = execRecord(arrived, block, asked, status);
  // The time-out the layer was last given for this address, which its commands run under.
  record.timeoutHalfSeconds = timeouts_.halfSeconds(record.address);
  record.sense = senseOf(block, status);
  log_.append(execLine(record).dump());
}

}  // namespace romlift::layer
