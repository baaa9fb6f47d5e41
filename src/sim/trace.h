// The simulator's trace is the layer's trace log: the same lines and file handling as a trace
// of a run on real drives.
#pragma once

#include "platform/layer/trace_log.h"

namespace romlift::sim {

using Trace = layer::TraceLog;
using layer::crc32Hex;

}  // namespace romlift::sim
