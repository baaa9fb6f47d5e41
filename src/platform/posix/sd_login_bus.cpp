// The system bus's logind, through libsystemd's sd-bus.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/login_hold.h"

namespace romlift::posix {

namespace {

// Opens a fresh system-bus connection for each Inhibit call and closes it before returning, so no
// connection outlives one request.
class SdLoginBus final : public LoginBus {
 public:
  InhibitAnswer inhibit(const std::string& what, const std::string& who, const std::string& why,
                        const std::string& mode) override {
    sd_bus* bus = nullptr;
    // sd-bus returns negative errno values, so the sign is flipped for strerror.
    if (const int opened = sd_bus_open_system(&bus); opened < 0) {
      return {-1, std::string("no system bus: ") + std::strerror(-opened)};
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    InhibitAnswer answer;
    const int called = sd_bus_call_method(
        bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "Inhibit", &error, &reply, "ssss", what.c_str(), who.c_str(), why.c_str(), mode.c_str());
    int descriptor = -1;
    // logind's own error message is preferred; the errno text is used when the bus gave none.
    if (called < 0) {
      answer.problem = std::string("logind: ") +
                       (error.message != nullptr ? error.message : std::strerror(-called));
    } else if (const int read = sd_bus_message_read(reply, "h", &descriptor); read < 0) {
      answer.problem = std::string("logind's answer: ") + std::strerror(-read);
    } else {
      // The message owns its descriptor and closes it with the message: the hold keeps a copy.
      answer.descriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
      // A failed copy leaves the descriptor at -1 with a reason, which holdThroughLogind reports
      // as no hold.
      if (answer.descriptor < 0) answer.problem = std::string("dup: ") + std::strerror(errno);
    }
    // Runs on every path, after the copy is taken; unref of a null reply does nothing.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return answer;
  }

  // Closing the copied descriptor is what ends logind's hold.
  void release(int descriptor) override { close(descriptor); }
};

}  // namespace

std::unique_ptr<LoginBus> systemLoginBus() {
  return std::make_unique<SdLoginBus>();
}

}  // namespace romlift::posix
