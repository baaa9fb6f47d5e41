// The tracing trampolines: every request that reaches the entry points is forwarded to the
// layer that answers it and recorded in the trace when it has its final status, with what the
// simulator records plus, for a command, the time-out the layer was given for its address, the
// host and target status, the sense bytes and the first kTracedDataLimit bytes of the data the
// drive returned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/layer/entry_points.h"
#include "platform/layer/timeout_table.h"
#include "platform/layer/trace_lines.h"
#include "platform/layer/trace_log.h"
#include "platform/system.h"

namespace romlift::layer {

class RequestTracer : public AspiLayer {
 public:
  // `clock` times the requests (the run's System); both outlive the tracer. While the tracer
  // lives, its trampolines are the ones entryPoints() gives.
  RequestTracer(System& clock, TraceLog& log);

  // The trampoline in front of `inner`: the same entry point, traced.
  GenericProc wrap(const char* name, GenericProc inner);

  std::uint32_t supportInfo() override;
  std::uint32_t sendCommand(void* srb) override;

 private:
  std::uint8_t waitForCompletion(aspi::SRB_ExecSCSICmd& block);
  void recordExec(std::uint64_t arrived, const aspi::SRB_ExecSCSICmd& block, std::uint32_t asked,
                  std::uint8_t status);

  System& clock_;
  TraceLog& log_;
  AspiEntryPoints inner_;
  TimeoutTable timeouts_;
  LayerRoute route_;
};

}  // namespace romlift::layer
