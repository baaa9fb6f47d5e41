// The trace in front of the ASPI library's entry points: every request the ASPI route sends is
// forwarded to the library and recorded in the trace when it has its final status, with what the
// simulator records plus, for a command, the time-out the layer was given for its address, the
// host and target status, the sense bytes and the first kTracedDataLimit bytes of the data the
// drive returned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive/aspi.h"
#include "drive/discovery.h"
#include "platform/layer/timeout_table.h"
#include "platform/layer/trace_lines.h"
#include "platform/layer/trace_log.h"
#include "seams/system.h"

namespace romlift::layer {

class RequestTracer final : public AspiInterposer {
 public:
  // `clock` times the requests (the run's System); both outlive the tracer.
  RequestTracer(System& clock, TraceLog& log);

  void attach(aspi::GetASPI32SupportInfoFn librarySupportInfo,
              aspi::SendASPI32CommandFn librarySendCommand) override;
  std::uint32_t supportInfo() override;
  std::uint32_t sendCommand(void* srb) override;

 private:
  std::uint8_t waitForCompletion(aspi::SRB_ExecSCSICmd& block);
  void recordExec(std::uint64_t arrived, const aspi::SRB_ExecSCSICmd& block, std::uint32_t asked,
                  std::uint8_t status);

  System& clock_;
  TraceLog& log_;
  aspi::GetASPI32SupportInfoFn innerSupportInfo_ = nullptr;
  aspi::SendASPI32CommandFn innerSendCommand_ = nullptr;
  TimeoutTable timeouts_;
};

}  // namespace romlift::layer
