/*
 * Shares multi-step checks among cases. expectBox records every mismatch of a message box.
 * startToOffer starts the program, answers Yes to the administrator question and waits for the
 * form. exitCodeAfterEnd turns a run that does not end into a recorded failure.
 */
#include "program_flow.h"

namespace romlift::e2e {

bool expectBox(Checks& checks, const std::optional<MessageBoxView>& box, std::string_view caption,
               std::string_view text, std::vector<int> buttons, std::string_view what) {
  const std::string name(what);
  // Returning here keeps box-> from being used on an empty optional.
  if (!checks.expect(box.has_value(), name + ": no message box appeared")) return false;
  bool ok = checks.expectText(box->caption, caption, name + ": caption");
  // Each check runs before `&& ok`, so a wrong caption does not hide a wrong text or wrong
  // buttons.
  ok = checks.expectText(box->text, text, name + ": text") && ok;
  ok = checks.expect(box->buttons == buttons, name + ": buttons") && ok;
  return ok;
}

OfferedRun startToOffer(Checks& checks, const CaseFolder& folder, const std::string& args) {
  OfferedRun offered;
  offered.run = ProgramRun::start(folder, args);
  if (!checks.expect(offered.run != nullptr, "romlift.exe did not start")) return offered;
  auto question = waitForMessageBox(*offered.run);
  if (!expectBox(checks, question, kCaption, kAdministratorText, {IDYES, IDNO},
                 "administrator question")) {
    return offered;
  }
  // A missing icon is recorded, but the flow still goes on to press Yes.
  checks.expect(question->icon, "administrator question: information icon");
  pressBoxButton(*question, IDYES);
  offered.form = waitForShownForm(*offered.run);
  // The run is returned even without a form, so the caller's ProgramRun still ends the process.
  checks.expect(offered.form != nullptr, "the form did not show after the administrator question");
  return offered;
}

std::optional<std::uint32_t> exitCodeAfterEnd(Checks& checks, const ProgramRun& run, DWORD ms) {
  if (!checks.expect(run.waitForExit(ms), "romlift.exe did not end")) return std::nullopt;
  return run.exitCode();
}

}  // namespace romlift::e2e
