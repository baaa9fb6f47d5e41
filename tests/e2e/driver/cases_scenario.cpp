// Where the simulator DLL takes its drives from: the file named by ROMLIFT_SIM_SCENARIO before
// "simdrives.json", and a file it cannot read said so on the debug output, never in a box (an
// unattended run would wait on it) and never replaced by the built-in drive.
#include <windows.h>

#include "cases.h"
#include "debug_output.h"
#include "program_flow.h"
#include "programs/windows/form_controls.h"

namespace romlift::e2e {

void scenarioChoice(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "scenario-choice");
  checks.expect(folder.putProgram() && folder.putSimulator() && folder.putScenario("mistyped.json"),
                "set up the folder");

  // The variable wins over the file in the current directory; the program inherits it.
  const std::string named = paths.scenarios + "\\drive.json";
  SetEnvironmentVariableA("ROMLIFT_SIM_SCENARIO", named.c_str());
  OfferedRun offered = startToOffer(checks, folder, "");
  SetEnvironmentVariableA("ROMLIFT_SIM_SCENARIO", nullptr);
  if (offered.form == nullptr) return;
  clickButton(controlOf(offered.form, win32::kBtnExit));
  exitCodeAfterEnd(checks, *offered.run);

  // Without it, the mistyped "simdrives.json" is reported, and no drive is found.
  DebugOutput debugOutput;
  checks.expect(debugOutput.listening(), "listening to the debug output");
  auto run = ProgramRun::start(folder, "");
  if (!checks.expect(run != nullptr, "romlift.exe did not start")) return;
  auto box = waitForMessageBox(*run);
  if (expectBox(checks, box, kCaption, kNoDeviceText, {IDOK}, "the first box, no-device")) {
    pressBoxButton(*box, IDOK);
  }
  std::string complaint;
  waitUntil([&] {
    for (const auto& text : debugOutput.textsOf(run->id())) {
      if (text.find("wnaspi32 simulator") != std::string::npos) complaint = text;
    }
    return !complaint.empty();
  });
  checks.expect(complaint.find("revison") != std::string::npos,
                "the debug output names the mistyped key: " + complaint);
  if (HWND form = waitForShownForm(*run)) PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (auto code = exitCodeAfterEnd(checks, *run)) checks.expectNumber(*code, 0, "exit code");
}

}  // namespace romlift::e2e
