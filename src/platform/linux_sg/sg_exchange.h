// One command through an sg node by the sg driver's own interface: the request written to the
// node once, its answer read back. A signal, a stop or a restart of the program can interrupt the
// wait for the answer but never makes the kernel send the command again, as SG_IO does when its
// call restarts.
#pragma once

#include <cstdint>

#include "platform/linux_sg/sg_calls.h"

namespace romlift::linux_sg {

// How long past its own time-out a command's answer is waited for: the kernel answers a command
// that timed out only once its error handling (abort, device and bus resets) has ended.
inline constexpr std::uint32_t kAnswerGraceMs = 120000;

struct SgExchange {
  enum class End {
    answered,  // the answered request is back in the caller's
    notSent,   // the kernel did not take the request
    lost,      // taken, but its answer did not come or could not be read: it may still run
  };
  End end = End::answered;
  int error = 0;  // errno of the failed write or read; 0 when the wait ran out
};

// Writes `request` to the sg node `fd` once and waits for its answer, which it reads into
// `request`. `packId` tells the answer from any other.
SgExchange exchange(SgCalls& calls, int fd, sg_io_hdr_t& request, int packId);

}  // namespace romlift::linux_sg
