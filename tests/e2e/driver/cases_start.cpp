// Start-up and leaving: no ASPI layer, Exit in the offer, a second copy.
#include <windows.h>

#include "cases.h"
#include "program_flow.h"
#include "programs/windows/form_controls.h"

namespace romlift::e2e {

// Only the program is copied in, with neither simulator nor scenario, and the case expects the
// no-device box followed by a form with its drive list and buttons hidden.
void noAspiLayer(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "no-aspi");
  checks.expect(folder.putProgram(), "copy romlift.exe");
  // The library alone, as on Windows 4.x: without "/aspionly" the built-in layer would look
  // for the machine's own CD-ROM devices, which no test may open.
  auto run = ProgramRun::start(folder, "/lfo /aspionly");
  if (!checks.expect(run != nullptr, "romlift.exe did not start")) return;

  auto box = waitForMessageBox(*run);
  if (!expectBox(checks, box, kCaption, kNoDeviceText, {IDOK}, "no-device box")) return;
  checks.expect(box->icon, "no-device box: information icon");
  // The box's owner must be the application window, which is found by its class apart from the
  // form.
  HWND application = findWindowOf(*run, win32::kApplicationClass);
  checks.expectText(windowText(application), kApplicationTitle, "application window title");
  checks.expect(box->owner == application, "no-device box: owned by the application window");
  pressBoxButton(*box, IDOK);

  HWND form = waitForShownForm(*run);
  if (!checks.expect(form != nullptr, "the form did not show")) return;
  checks.expect(!IsWindowVisible(controlOf(form, win32::kCbDrv)), "drive list hidden");
  checks.expect(!IsWindowVisible(controlOf(form, win32::kPCtrl)), "buttons hidden");
  checks.expectText(windowText(controlOf(form, win32::kPanel1)), "Can't recognize device!",
                    "Panel1");

  // The close box is the only way on.
  PostMessageA(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  // Closing gives exit code 0, and outfile holds that code followed by a space and CRLF.
  if (auto code = exitCodeAfterEnd(checks, *run)) checks.expectNumber(*code, 0, "exit code");
  checks.expectText(folder.read("outfile").value_or("(none)"), "0 \r\n", "outfile");
}

// Started from a folder that holds a file of the library's name, the program takes the layer
// from its own folder: the bogus file would not load, and no drive would be found.
void libraryFromProgramFolder(const Paths& paths, Checks& checks) {
  CaseFolder program(paths, "library-program-folder");
  CaseFolder elsewhere(paths, "library-started-elsewhere");
  checks.expect(program.putProgram() && program.putSimulator(), "set up the program's folder");
  // The scenario sits in the starting folder, where the simulator looks for its drives, so a drive
  // is found only if the real library comes from the program's folder.
  checks.expect(
      elsewhere.putScenario("drive.json") && elsewhere.write("wnaspi32.dll", "not a library"),
      "set up the folder it starts from");
  OfferedRun offered;
  // The third argument names elsewhere as the folder the process starts in.
  offered.run = ProgramRun::start(program, "/lfo", &elsewhere);
  if (!checks.expect(offered.run != nullptr, "romlift.exe did not start")) return;
  auto question = waitForMessageBox(*offered.run);
  // This question comes first only when a drive was found; with none, the no-device box would
  // appear instead.
  if (!expectBox(checks, question, kCaption, kAdministratorText, {IDYES, IDNO},
                 "administrator question (the drive was found)")) {
    return;
  }
  pressBoxButton(*question, IDYES);
  HWND form = waitForShownForm(*offered.run);
  if (!checks.expect(form != nullptr, "the form did not show")) return;
  clickButton(controlOf(form, win32::kBtnExit));
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 0, "exit code");
  }
  checks.expect(program.exists("wnaspi32.dll") && elsewhere.exists("wnaspi32.dll"),
                "both library files stay");
}

// Leaving at the offer writes 0 to outfile and keeps wnaspi32.dll, unlike unattendedUpdate, where
// the library is deleted after the update.
void exitInOffer(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "exit-in-offer");
  checks.expect(folder.putProgram() && folder.putSimulator() && folder.putScenario("drive.json"),
                "set up the folder");
  OfferedRun offered = startToOffer(checks, folder, "/lfo");
  if (offered.form == nullptr) return;

  HWND exit = controlOf(offered.form, win32::kBtnExit);
  checks.expect(IsWindowEnabled(exit), "Exit enabled");
  clickButton(exit);
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 0, "exit code");
  }
  checks.expectText(folder.read("outfile").value_or("(none)"), "0 \r\n", "outfile");
  checks.expect(folder.exists("wnaspi32.dll"), "the ASPI library stays");
}

// A first copy waits at the offer, minimised; a second copy from another folder must end with
// 1618, write no outfile, and bring the first copy's form back to the front.
void secondCopy(const Paths& paths, Checks& checks) {
  CaseFolder first(paths, "second-copy-first");
  checks.expect(first.putProgram() && first.putSimulator() && first.putScenario("drive.json"),
                "set up the first folder");
  OfferedRun offered = startToOffer(checks, first, "/lfo");
  if (offered.form == nullptr) return;
  // When the form is minimised, it is this window, not the form, that turns iconic.
  HWND application = findWindowOf(*offered.run, win32::kApplicationClass);

  // Minimised, the program goes to the task bar as its application window.
  PostMessageA(offered.form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  checks.expect(waitUntil([&] { return IsIconic(application) && !IsWindowVisible(offered.form); }),
                "minimising leaves the application window iconic and the form hidden");

  CaseFolder second(paths, "second-copy-second");
  checks.expect(second.putProgram() && second.putSimulator(), "set up the second folder");
  // No box is pressed for this copy, so it has to end on its own before the wait runs out.
  auto run = ProgramRun::start(second, "/lfo");
  if (!checks.expect(run != nullptr, "the second copy did not start")) return;
  if (auto code = exitCodeAfterEnd(checks, *run)) {
    checks.expectNumber(*code, 1618, "second copy's exit code (another copy runs: retry)");
  }
  checks.expect(!second.exists("outfile"), "the second copy writes no outfile");

  // This is polled rather than read once, because the first copy restores its form in its own
  // process after the second ends.
  checks.expect(waitUntil([&] {
                  return !IsIconic(application) && IsWindowVisible(offered.form) &&
                         GetForegroundWindow() == offered.form;
                }),
                "the first copy's form is restored and in front");
  checks.expect(offered.run->running(), "the first copy still runs");
  // Still empty here, because outfile gets its code only when the first copy exits, as the check
  // after Exit shows.
  checks.expectText(first.read("outfile").value_or("(none)"), "",
                    "the first copy's outfile is still empty");

  clickButton(controlOf(offered.form, win32::kBtnExit));
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 0, "first copy's exit code");
  }
  checks.expectText(first.read("outfile").value_or("(none)"), "0 \r\n", "first copy's outfile");
}

}  // namespace romlift::e2e
