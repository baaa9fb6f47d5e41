// The machine held through systemd-logind: its Manager's Inhibit call ("shutdown:sleep:idle",
// mode "block") answers a file descriptor, and logind holds off sleep, shutdown and idling
// until every copy of it is closed. The bus is a seam, so tests give a fake one.
#pragma once

#include <memory>
#include <string>

#include "seams/system.h"

namespace romlift::posix {

inline constexpr const char* kInhibitWhat = "shutdown:sleep:idle";
inline constexpr const char* kInhibitMode = "block";

// A descriptor logind answered, or why there is none.
struct InhibitAnswer {
  int descriptor = -1;
  std::string problem;
};

class LoginBus {
 public:
  virtual ~LoginBus() = default;
  // org.freedesktop.login1.Manager.Inhibit(what, who, why, mode).
  virtual InhibitAnswer inhibit(const std::string& what, const std::string& who,
                                const std::string& why, const std::string& mode) = 0;
  // Closes a descriptor inhibit answered: the hold ends.
  virtual void release(int descriptor) = 0;
};

// The system bus through libsystemd's sd-bus; where the program was built without it, a bus
// that answers so.
std::unique_ptr<LoginBus> systemLoginBus();

// Holds the machine through `bus`, which outlives the hold.
MachineHoldResult holdThroughLogind(LoginBus& bus, const std::string& who, const std::string& why);

}  // namespace romlift::posix
