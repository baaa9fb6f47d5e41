// The real window and the real Windows system over simulated drives on virtual time: while a
// drive is written the window refuses the end of the session and names the drive, and a session
// that ends anyway leaves a report that did not finish and the code of a drive that may not
// start, never 0. The simulated drive raises SIGTERM while it takes block 100 of the upload; the
// handler, on the window's own thread, plays the system asking for the end of the session. (Wine
// keeps no reason given with ShutdownBlockReasonCreate; the native tests check its text.)
#include <windows.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "cases.h"
#include "check.h"
#include "package/embedded/embedded_package.h"
#include "platform/win32/win32_system.h"
#include "programs/windows/form_controls.h"
#include "programs/windows/win32_window.h"
#include "seams/forwarding_system.h"
#include "sim/scenario.h"
#include "sim/sim_system.h"

namespace romlift::win32::test {

namespace {

using e2e::Checks;

constexpr const char* kScenario = R"({
  "virtualTime": true,
  "adapters": [ { "devices": [
    { "target": 0, "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
      "familyChar": "1", "vendorQuery": true, "vendorProbe": true,
      "block7Triple": "12ED34CB56A9", "unitAttentions": 2, "revisionAfterFlash": "1.02",
      "faults": [ { "cdb": "3B05", "nth": 100, "signal": 15 } ] } ] } ] })";

// What the handler saw at block 100, and what the program left when it would have ended.
struct AtBlock {
  bool reached = false;
  bool onWindowThread = false;
  LRESULT applicationAnswer = TRUE;
  LRESULT formAnswer = TRUE;
  std::optional<std::uint32_t> endCode;
  std::string report;
  std::string outfile;
};
AtBlock atBlock;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct ThreadWindows {
  HWND application = nullptr;
  HWND form = nullptr;
};

BOOL CALLBACK collect(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<ThreadWindows*>(data);
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  if (std::string(name) == kApplicationClass) found->application = window;
  if (std::string(name) == kFormClass) found->form = window;
  return TRUE;
}

ThreadWindows windowsOfThisThread() {
  ThreadWindows found;
  EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

void sessionEndsDuringBlock(int) {
  atBlock.reached = true;
  const ThreadWindows windows = windowsOfThisThread();
  atBlock.onWindowThread = windows.application != nullptr && windows.form != nullptr;
  if (!atBlock.onWindowThread) return;
  atBlock.applicationAnswer = SendMessageA(windows.application, WM_QUERYENDSESSION, 0, 0);
  atBlock.formAnswer = SendMessageA(windows.form, WM_QUERYENDSESSION, 0, 0);
  // The user chose to end the session anyway.
  SendMessageA(windows.application, WM_ENDSESSION, TRUE, 0);
  SendMessageA(windows.form, WM_ENDSESSION, TRUE, 0);
}

// The simulated machine, held as the real system holds it: the window refuses the end of the
// session while a hold lasts.
class HeldByHost final : public ForwardingSystem {
 public:
  HeldByHost(System& simulated, System& host) : ForwardingSystem(simulated), host_(host) {}
  MachineHoldResult holdMachine(const std::string& who, const std::string& why) override {
    return host_.holdMachine(who, why);
  }

 private:
  System& host_;
};

// A fresh folder to run in, made the current one for the test.
std::string freshFolder() {
  char temp[MAX_PATH] = "";
  GetTempPathA(MAX_PATH, temp);
  const std::string folder =
      std::string(temp) + "romlift-session-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* name : {"outfile", "report.json"}) DeleteFileA((folder + "\\" + name).c_str());
  SetCurrentDirectoryA(folder.c_str());
  return folder;
}

void sessionEndDuringUpload(Checks& checks) {
  const std::string folder = freshFolder();
  std::string error;
  std::optional<sim::Scenario> scenario = sim::parseScenario(kScenario, error);
  if (!checks.expect(scenario.has_value(), "scenario: " + error)) return;

  Win32System host;
  sim::SimSystem simulated(host, std::move(*scenario));
  HeldByHost system(simulated, host);
  Win32Window window(GetModuleHandleA(nullptr));
  host.setSessionWindow(
      [&window](const std::optional<std::string>& reason) { window.holdSessionEnd(reason); });
  window.setProcessEnd([&folder](std::uint32_t code) {
    atBlock.endCode = code;
    atBlock.report = fileText(folder + "\\report.json");
    atBlock.outfile = fileText(folder + "\\outfile");
  });

  std::signal(SIGTERM, sessionEndsDuringBlock);
  std::ostringstream output, errors;
  const int code = runProgram(system, window, package::embeddedPackage(),
                              {"romlift.exe", "/s", "/lfo", "/report=report.json"}, output, errors);
  std::signal(SIGTERM, SIG_DFL);

  checks.expect(atBlock.reached, "the drive took block 100");
  if (!checks.expect(atBlock.onWindowThread, "block 100 came on the window's thread")) return;
  checks.expectNumber(atBlock.applicationAnswer, FALSE,
                      "the application window refuses the end of the session mid-upload");
  checks.expectNumber(atBlock.formAnswer, FALSE,
                      "the form refuses the end of the session mid-upload");
  checks.expectNumber(atBlock.endCode.value_or(0), 5, "the code the program ends with");
  checks.expect(atBlock.report.find("\"finished\": false") != std::string::npos,
                "the report says the run did not finish: " + atBlock.report.substr(0, 200));
  checks.expect(atBlock.report.find("\"exitCode\": 5") != std::string::npos,
                "the report holds the code 5");
  checks.expectText(atBlock.outfile, "5 \r\n", "outfile");

  // The window was not ended by the test's stand-in for ExitProcess: the upload went on, and
  // once the drive is back the session may end again.
  checks.expectNumber(code, 3010, "the run's own end");
  const ThreadWindows windows = windowsOfThisThread();
  checks.expectNumber(SendMessageA(windows.application, WM_QUERYENDSESSION, 0, 0), TRUE,
                      "after the update the session may end");
  checks.expect(fileText(folder + "\\report.json") == atBlock.report,
                "nothing is written over the cut-short report");
}

// The next drive's hold is taken before the earlier one goes: the window keeps refusing, with
// the newest reason, until the last hold has gone.
void overlappingHolds(Checks& checks) {
  Win32System system;
  std::vector<std::string> told;
  system.setSessionWindow([&told](const std::optional<std::string>& reason) {
    told.push_back(reason.value_or("(free)"));
  });
  MachineHoldResult first = system.holdMachine("Romlift", "writing the firmware of drive 0:0");
  MachineHoldResult second = system.holdMachine("Romlift", "writing the firmware of drive 0:1");
  first.hold.reset();
  checks.expect(first.problem.empty() && second.hold != nullptr, "the system holds");
  second.hold.reset();
  const std::string drive0 =
      "Romlift is writing the firmware of drive 0:0. Turned off now, the drive may never start "
      "again.";
  const std::string drive1 =
      "Romlift is writing the firmware of drive 0:1. Turned off now, the drive may never start "
      "again.";
  const std::vector<std::string> expected{drive0, drive1, drive1, "(free)"};
  checks.expectNumber(static_cast<long long>(told.size()), static_cast<long long>(expected.size()),
                      "reasons told");
  for (std::size_t i = 0; i < told.size() && i < expected.size(); ++i) {
    checks.expectText(told[i], expected[i], "reason " + std::to_string(i + 1));
  }
}

}  // namespace

std::vector<Case> sessionCases() {
  return {{"session-end-during-upload", sessionEndDuringUpload},
          {"overlapping-holds", overlappingHolds}};
}

}  // namespace romlift::win32::test
