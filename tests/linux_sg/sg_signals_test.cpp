// A stop signal that arrives while a command waits in the kernel, on an sg node (the request
// written, its answer read) and on a block node (SG_IO). The sg driver answers a signal taken
// during SG_IO by giving up the wait, and when the handler asks for interrupted calls to go on
// (SA_RESTART) the kernel makes the call again, which sends the command a second time. The fake
// plays that kernel: it counts each time the command is submitted and, when the signal was taken
// during the call, submits it again as the kernel would. With the console's real handlers, the
// command must be submitted once and the request still be seen afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <tuple>
#include <vector>

#include "fake_sg_calls.h"
#include "platform/linux_sg/sg_layer.h"
#include "platform/posix/stop_signals.h"
#include "route_command.h"

namespace romlift::linux_sg {
namespace {

bool pending(int signal) {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, signal) == 1;
}

class StopSignalDuringACommand : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(StopSignalDuringACommand, IsHeldUntilItEndsAndNothingIsSentTwice) {
  const auto [signal, sgLoaded] = GetParam();
  posix::installStopSignals();
  FakeSgCalls calls(std::vector<FakeNode>{
      {.name = "sg1", .address = "0:0:0:0", .block = "sr0", .blockNumber = "11:0"}});
  calls.sgLoaded = sgLoaded;
  std::ostringstream notices;
  SgLayer layer(calls, notices);
  ASSERT_TRUE(layer.attach(DriveUse::check).empty());

  int submissions = 0;
  bool heldDuringTheCall = false;
  calls.onSgIo = [&](const std::string&, sg_io_hdr_t&) {
    ++submissions;
    raise(signal);  // arrives while the command is in the kernel
    heldDuringTheCall = pending(signal);
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    if (!heldDuringTheCall) {
      // Taken during the wait: the kernel restarts the call, or the caller sees EINTR with the
      // command still running.
      if ((action.sa_flags & SA_RESTART) != 0) ++submissions;
      return -EINTR;
    }
    return 0;
  };
  DiscoveredRoute found(layer);
  std::vector<std::uint8_t> none;
  EXPECT_TRUE(found.route.device(0)
                  .execute(routeCommand({0x12, 0, 0, 0, 0, 0}, Direction::none, none))
                  .good);
  EXPECT_TRUE(heldDuringTheCall);
  EXPECT_EQ(submissions, 1);
  EXPECT_FALSE(pending(signal));  // handled once the command ended
  EXPECT_TRUE(posix::stopSignalReceived());
}

INSTANTIATE_TEST_SUITE_P(StopSignals, StopSignalDuringACommand,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                                            ::testing::Bool()));

}  // namespace
}  // namespace romlift::linux_sg
