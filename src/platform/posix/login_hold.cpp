/*
 * Wraps logind's Inhibit answer as a MachineHold whose destructor hands the descriptor back to the
 * bus, ending the hold; copying is deleted so the descriptor is released only once.
 */
#include "platform/posix/login_hold.h"

namespace romlift::posix {

namespace {

class LogindHold final : public MachineHold {
 public:
  LogindHold(LoginBus& bus, int descriptor) : bus_(bus), descriptor_(descriptor) {}
  ~LogindHold() override { bus_.release(descriptor_); }
  LogindHold(const LogindHold&) = delete;
  LogindHold& operator=(const LogindHold&) = delete;

 private:
  LoginBus& bus_;
  int descriptor_;
};

}  // namespace

MachineHoldResult holdThroughLogind(LoginBus& bus, const std::string& who, const std::string& why) {
  const InhibitAnswer answer = bus.inhibit(kInhibitWhat, who, why, kInhibitMode);
  if (answer.descriptor < 0) {
    // A refusal that gives no reason still gets a message, so a failed hold never carries an empty
    // problem.
    return {nullptr, answer.problem.empty() ? "logind answered no descriptor" : answer.problem};
  }
  return {std::make_unique<LogindHold>(bus, answer.descriptor), {}};
}

}  // namespace romlift::posix
