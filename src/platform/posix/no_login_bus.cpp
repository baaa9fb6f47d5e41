// A build without libsystemd: there is no way to logind, and the machine is never held.
#include "platform/posix/login_hold.h"

namespace romlift::posix {

namespace {

class NoLoginBus final : public LoginBus {
 public:
  InhibitAnswer inhibit(const std::string&, const std::string&, const std::string&,
                        const std::string&) override {
    return {-1, "built without libsystemd, so logind cannot be asked"};
  }
  void release(int) override {}
};

}  // namespace

std::unique_ptr<LoginBus> systemLoginBus() {
  return std::make_unique<NoLoginBus>();
}

}  // namespace romlift::posix
