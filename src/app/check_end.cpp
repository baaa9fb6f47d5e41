/*
 * Ends a check-only run. finishCheck has every drive judged by update::checkDrives against the
 * identification form's results, prints one line per drive, then ends the shell's run unless it
 * has already ended. printCheckLines reads driveFacts and drives.drives at the same index, so
 * driveFacts needs at least driveCount entries.
 */
#include "app/check_end.h"

#include "update/check_run.h"

namespace romlift::app {

void printCheckLines(const update::UpdateRun& run, std::ostream& out) {
  for (std::uint8_t index = 0; index < run.drives.driveCount; ++index) {
    const update::DriveFacts& facts = run.driveFacts[index];
    const DriveInfo& address = run.drives.drives[index];
    out << "drive " << int{address.hostAdapter} << ':' << int{address.target};
    for (const std::string* text : {&facts.vendor, &facts.product, &facts.revision}) {
      // Empty fields are skipped, and each printed field gets one leading blank, so a missing
      // field leaves no double blank.
      if (text->empty()) continue;
      out << ' ';
      // A drive's bytes never reach a terminal as control sequences.
      for (const char c : *text) out << (c >= 0x20 && c < 0x7F ? c : '?');
    }
    // A drive without a verdict prints as notJudged.
    const update::Verdict verdict = facts.verdict.value_or(update::Verdict::notJudged);
    out << ": " << update::verdictName(verdict);
    if (update::updatePending(verdict)) out << ", update pending";
    out << " (package " << run.package.firmwareVersion() << ")\n";
  }
  // Devices beyond the table's capacity get one summary line instead of a line each.
  if (run.drives.passedOver > 0) {
    out << run.drives.passedOver << " more CD/DVD devices than the drive table holds: notJudged\n";
  }
  // The lines are flushed so that they are out before finishCheck ends the run.
  out.flush();
}

void finishCheck(Run& run, std::ostream& out) {
  update::checkDrives(run.update, run.form.identification());
  printCheckLines(run.update, out);
  if (!run.shell.runEnded()) run.shell.endRun();
}

}  // namespace romlift::app
