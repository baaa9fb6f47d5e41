#include "platform/linux_sg/sg_exchange.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace romlift::linux_sg {

SgExchange exchange(SgCalls& calls, int fd, sg_io_hdr_t& request, int packId) {
  request.pack_id = packId;
  if (const int error = calls.submit(fd, request); error < 0) {
    return {SgExchange::End::notSent, -error};
  }
  const std::uint64_t waitMs = std::uint64_t{request.timeout} + kAnswerGraceMs;
  const int limitMs = static_cast<int>(
      std::min<std::uint64_t>(waitMs, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
  sg_io_hdr_t answer{};
  for (;;) {
    // The node is non-blocking: a read before the answer is there says so (EAGAIN) at once.
    const int read = calls.receive(fd, answer);
    if (read == -EINTR) continue;
    if (read == -EAGAIN) {
      const int ready = calls.awaitAnswer(fd, limitMs);
      if (ready == 0) return {SgExchange::End::lost, 0};
      if (ready < 0 && ready != -EINTR) return {SgExchange::End::lost, -ready};
      continue;
    }
    if (read < 0) return {SgExchange::End::lost, -read};
    break;
  }
  // Only this request is ever outstanding on the node: any other answer means the kernel's
  // queue is not what the layer knows, and nothing read from it can be trusted.
  if (answer.pack_id != packId) return {SgExchange::End::lost, EPROTO};
  request = answer;
  return {SgExchange::End::answered, 0};
}

}  // namespace romlift::linux_sg
