// Where the simulator DLL takes its drives from: the file named by ROMLIFT_SIM_SCENARIO before
// "simdrives.json", and a file it cannot read said so, never replaced by the built-in drive.
#include <windows.h>

#include "cases.h"
#include "platform/win32/form_controls.h"
#include "program_flow.h"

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
  auto run = ProgramRun::start(folder, "");
  if (!checks.expect(run != nullptr, "romlift.exe did not start")) return;
  auto complaint = waitForMessageBox(*run);
  if (checks.expect(complaint.has_value(), "the simulator's complaint")) {
    checks.expectText(complaint->caption, "wnaspi32 simulator", "complaint caption");
    checks.expect(complaint->text.find("revison") != std::string::npos,
                  "the complaint names the mistyped key: " + complaint->text);
    pressBoxButton(*complaint, IDOK);
  }
  auto box = waitForMessageBox(*run);
  if (expectBox(checks, box, kCaption, kNoDeviceText, {IDOK}, "no-device box")) {
    pressBoxButton(*box, IDOK);
  }
  if (HWND form = waitForShownForm(*run)) PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (auto code = exitCodeAfterEnd(checks, *run)) checks.expectNumber(*code, 0, "exit code");
}

}  // namespace romlift::e2e
